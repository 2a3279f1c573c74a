// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's run: start-up, the main menu loop, and leaving.
#pragma once
#include <array>
#include <string_view>

#include "platform/graphics.h"

namespace painter {

// Start-up to the end of the run; the exit status (0, or the I/O error code of an icon
// file that could not be read).
int run_painter();
// The main menu loop, until the quit flag is set.
void main_menu();

// The palette whose colour code i is the two decimal digits at places 2i + 1 and 2i + 2
// of the text; size byte 16.
gfx::Palette palette_from_text(std::string_view digits);
inline constexpr std::string_view kDefaultPaletteText = "00491733010941572511593143151329";

// The type letter of a formula in file names: M, K, G or Z for formulas 1 to 4.
char type_letter_of(int formula);

}  // namespace painter
