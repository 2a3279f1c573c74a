// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The picture state: the painter's one record of settings and buffers. Every activity
// reads and writes it directly; it lives from start-up to the end of the run.
#pragma once
#include <cstdint>

#include "formats/picture_files.h"
#include "platform/graphics.h"
#include "platform/pointer.h"

namespace painter {

struct PictureState {
  // The window of the complex plane: Left and Right along the real axis, Down and Up
  // along the imaginary axis.
  double left = -0.7, up = 1.2, right = 2.3, down = -1.2;
  int16_t depth = 32;
  int16_t line = 0;     // first row of the next refine pass
  int16_t formula = 1;  // 1 Mandelbrot, 2 Karven, 3 Gavrine, 4 Zumo
  char type_letter = 'M';
  bool resize = false;
  bool autosave = false;

  bool picture_in_memory = false;
  bool full_picture = false;
  bool quit = false;

  gfx::Palette current_palette{};
  gfx::Palette menu_palette{};

  formats::Strips strips;  // the picture in memory, a picture file's records
  formats::Icons icons{};  // the main menu's icons, the icon file's records

  int16_t draw_choice = 2;  // 1 Preview, 2 Draw, 3 Refine
  int16_t show_choice = 1;  // 1 None, 2 In, 3 Out
  bool files_picture = true;  // Picture (true) or pAlette
  bool files_load = true;     // Load (true) or Save

  int16_t io_error = 0;        // last file operation of the Files menu
  int16_t autosave_error = 0;  // last autosave

  // Pointer driver registers (function, buttons, x, y) and the remembered position.
  mouse::Registers pointer{};
  int16_t saved_x = 320, saved_y = 175;
};

extern PictureState pic;

}  // namespace painter
