// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/screens.h"

#include "painter/state.h"

namespace painter {

// Draws the framed backdrop of the menus and keeps pic.current_palette in step with the palette of
// the graphics layer.
void draw_menu_background() {
  gfx::ClearDevice();
  gfx::SetFillStyle(8);
  gfx::Bar(0, 1, 639, 349);
  gfx::SetColor(12);
  gfx::Rectangle(0, 0, 639, 349);
  gfx::Rectangle(1, 1, 638, 348);
}

void take_palette_size() {
  gfx::Palette hardware{};
  gfx::GetPalette(hardware);
  pic.current_palette.size = hardware.size;
}

void read_current_palette(const gfx::Palette& set) {
  gfx::GetPalette(pic.current_palette);
  // Code 70 reads back as 6 and is put back as 70; entry 0 stays as read.
  for (int i = 1; i < 16; ++i)
    if (set.colors[i] < 0 || set.colors[i] > 63) pic.current_palette.colors[i] = set.colors[i];
}

}  // namespace painter
