// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// What the painter's screens share: the names of the palette entries, the check mark,
// the menu background, and the current palette against the interface's.
#pragma once
#include "platform/graphics.h"

namespace painter {

// The palette entries by the colours of the graphics mode's default palette.
enum Colour : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kRed = 4, kDarkGrey = 8,
  kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kYellow = 14, kWhite = 15,
};

// The mark beside a chosen item: character 251 of the IBM PC character set.
inline constexpr char kCheckMark[] = "\xFB";

// The background of the main, setup and files screens: a cleared screen, dark grey
// inside a double light red frame.
void draw_menu_background();

// The current palette takes the interface's size byte, as every screen that shows the
// picture starts.
void take_palette_size();

// The current palette from GetPalette after the palette set was applied. The interface's
// palette table keeps a code as it was set, bits 6 and 7 included (they can come from a
// loaded palette file), while the screen and GetPalette here hold only the six colour
// bits (a negative code leaves its entry as it was): the codes of entries 1 to 15 of
// set outside 0 to 63 are put back.
void read_current_palette(const gfx::Palette& set);

}  // namespace painter
