// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/zoom.h"

#include "formats/picture_files.h"
#include "painter/formulas.h"
#include "painter/input.h"
#include "painter/screens.h"
#include "painter/state.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace painter {

namespace {

// The button word of the pointer driver with only the left or only the right one down.
constexpr uint16_t kLeftButton = 1, kRightButton = 2;

struct Rect {
  int x = 288, y = 157, w = 64, h = 35;  // the middle of the screen, in its proportions
};

// Four XOR lines; drawing the same rectangle again erases it. Each corner is inverted
// twice and so keeps the picture's colour.
void draw_rect(const Rect& r) {
  gfx::Line(r.x, r.y, r.x + r.w - 1, r.y);
  gfx::Line(r.x, r.y, r.x, r.y + r.h - 1);
  gfx::Line(r.x + r.w - 1, r.y, r.x + r.w - 1, r.y + r.h - 1);
  gfx::Line(r.x, r.y + r.h - 1, r.x + r.w - 1, r.y + r.h - 1);
}

void apply_key(uint8_t key, Rect& r) {
  switch (key) {
    case kLeft: if (r.x > 0) r.x -= 1; break;
    case kUp: if (r.y > 0) r.y -= 1; break;
    case '4': if (r.x > 7) r.x -= 8; break;
    case '8': if (r.y > 7) r.y -= 8; break;
    case kRight: if (r.x + r.w < 640) r.x += 1; break;
    case kDown: if (r.y + r.h < 350) r.y += 1; break;
    case '6': if (r.x + r.w < 632) r.x += 8; break;
    case '2': if (r.y + r.h < 342) r.y += 8; break;
    case ',': if (r.w > 1) r.w -= 1; break;
    case ';': if (r.w > 8) r.w -= 8; break;
    case '+': if (r.h > 1) r.h -= 1; break;
    case '*': if (r.h > 8) r.h -= 8; break;
    case '.': if (r.x + r.w < 640) r.w += 1; break;
    case '-': if (r.y + r.h < 350) r.h += 1; break;
    case ':': if (r.x + r.w < 632) r.w += 8; break;
    case '_': if (r.y + r.h < 342) r.h += 8; break;
  }
}

}  // namespace

Window zoom_window(const Window& old, int x, int y, int w, int h) {
  // The near edges use the divisors of the pixel grid (639, 349); the far edges divide
  // by 640 and 350 and take the column and row just past the rectangle.
  Window n;
  n.left = ((old.right - old.left) / 639) * x + old.left;
  n.up = ((old.down - old.up) / 349) * y + old.up;
  n.right = ((old.right - old.left) / 640) * (x + w) + old.left;
  n.down = ((old.down - old.up) / 350) * (y + h) + old.up;
  return n;
}


void zoom() {
  gfx::InitGraph();
  gfx::SetColor(kWhite);
  gfx::SetWriteMode(gfx::XorPut);
  take_palette_size();
  gfx::SetAllPalette(pic.current_palette);
  formats::put_strips(pic.strips);

  Rect r;
  uint8_t key;
  do {
    key = kNoChoice;
    draw_rect(r);
    show_pointer();
    uint16_t buttons = 0;
    int px = 0, py = 0;
    do {
      if (crt::KeyPressed()) key = read_extended_key();
      pic.pointer.ax = 3;  // position and buttons
      pointer_call();
      buttons = pic.pointer.bx;
      px = static_cast<int16_t>(pic.pointer.cx);
      py = static_cast<int16_t>(pic.pointer.dx);
    } while (key == kNoChoice && buttons != kLeftButton && buttons != kRightButton);
    hide_pointer();
    draw_rect(r);
    show_pointer();
    if (buttons == kLeftButton) {
      r.x = px;
      r.y = py;
      if (r.x + r.w > 639) r.w = 639 - r.x;
      if (r.y + r.h > 349) r.h = 349 - r.y;
    } else if (buttons == kRightButton) {
      r.w = px - r.x;
      r.h = py - r.y;
      if (r.w < 2) r.w = 2;
      if (r.h < 2) r.h = 2;
    }
    apply_key(key, r);
    hide_pointer();
  } while (key != 'E' && key != 'Q');

  if (key == 'E') {
    const Window n = zoom_window(picture_window(), r.x, r.y, r.w, r.h);
    pic.left = n.left;
    pic.up = n.up;
    pic.right = n.right;
    pic.down = n.down;
    pic.picture_in_memory = false;
    if (pic.resize) window_aspect_correction();
  }
  gfx::SetWriteMode(gfx::CopyPut);
}

}  // namespace painter
