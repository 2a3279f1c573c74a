// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The colour animation of the Show menu as an animated GIF:
//   koldar --cycle in|out PICTURE [--palette FILE.PAL] [--aspect] [--delay MS] OUT.gif
// one full turn of entries 1 to 15, 15 frames, frame k the Show screen after k steps.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "formats/picture_files.h"
#include "platform/graphics.h"

namespace painter {

// A turn of the colours: after this many steps every entry has its first colour again.
constexpr int kCycleFrames = 15;

// The colours (0xRRGGBB of entries 0 to 15) of the Show screen of a picture in this
// palette after 0 to 14 steps of the mode (kShowIn or kShowOut), as the Show menu makes
// them when it starts from the menu's screen. It runs the Show's own routines, on the
// graphics interface and the painter's picture state.
std::array<std::array<uint32_t, 16>, kCycleFrames> cycle_colours(const gfx::Palette& palette, int mode);

// Runs the command; argv[1] is "--cycle". The exit status as the other commands'.
int run_cycle_command(int argc, char** argv);

}  // namespace painter
