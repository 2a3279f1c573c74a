// The picture state: the painter's one record of settings and buffers. Every activity
// reads and writes it directly; it lives from start-up to the end of the run.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"
#include "platform/pointer.h"

namespace painter {

constexpr int kStrips = 5;
constexpr int kStripRows = 70;
constexpr int kStripBytes = 22500;  // a 640 x 70 image block (22404 bytes) and filler
constexpr int kIcons = 5;
constexpr int kIconBytes = 1401;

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

  std::array<std::vector<uint8_t>, kStrips> strips;  // kStripBytes each
  std::array<std::array<uint8_t, kIconBytes>, kIcons> icons{};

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
