// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The graphics module's state, shared by graphics.cpp and graphics_text.cpp only.
#pragma once
#include <cstdint>

#include "platform/graphics.h"

namespace gfx::state {

extern uint8_t pages[kPages][kWidth * kHeight];
extern uint8_t hardware[16];  // EGA codes of the 16 palette entries
extern int color, fill_color, write_mode, font, direction, size, active, visual;
extern uint8_t* draw;      // the active page
extern uint64_t on_view;   // 1 while the active page is the visual one
extern uint64_t changes;   // ChangeCount

void fill_rect(int x1, int y1, int x2, int y2, int c);  // copy mode, clipped, any order
void draw_line(int x1, int y1, int x2, int y2, int mode);

}  // namespace gfx::state
