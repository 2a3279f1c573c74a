// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Show menu: the picture in memory, its colour animation, and the way to the zoom.
#pragma once

namespace painter {

void show_menu();  // S of the main menu

// The animation modes of the Show-menu choice.
enum ShowMode { kShowNone = 1, kShowIn = 2, kShowOut = 3 };

// The pause after each step of the animation, in milliseconds: palette changes take
// effect at once on any machine of today, and without it the cycling would be a blur.
constexpr unsigned kShowStepPause = 50;

// The Show screen before its animation: the picture in memory with entries 1 to 15 in
// the current palette's colours, entry 0 kept as it was.
void show_screen();
// One step of the animation of a mode, on the screen palette and the current palette.
void animation_step(int mode);

}  // namespace painter
