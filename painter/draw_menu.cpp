// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Draw menu and its three passes: Preview (64 x 35 blocks of 10 x 10), Draw (the full
// 640 x 350 picture) and Refine (the colour-0 pixels from line on). The engine counts the
// rows ahead on the worker threads; the painter paints them in order, puts each on view,
// polls the keyboard after every row and autosaves every 35 rows, so a key stops the pass
// at the same row as a plain loop would.
#include <array>
#include <vector>

#include "painter/draw_menu.h"

#include "formats/picture_files.h"
#include "painter/autosave.h"
#include "painter/engine.h"
#include "painter/formulas.h"
#include "painter/input.h"
#include "painter/screens.h"
#include "painter/state.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace painter {

namespace {

constexpr int kFullWidth = 640, kFullHeight = 350;
constexpr int kBlock = 10;        // preview block size in pixels
constexpr int kAutosaveRows = 35;  // rows between two autosaves

// The pass runs on a freshly started screen: the graphics mode restarts, and the current
// palette takes the interface's size byte.
void restart_screen() {
  gfx::InitGraph();
  take_palette_size();
}

void paint_row(int w, int i, std::span<const int32_t> counts, bool refine) {
  const int depth = pic.depth;
  for (int j = 0; j < w && j < static_cast<int>(counts.size()); ++j) {
    const int k = counts[j];
    const bool escaped = k >= 0 && k < depth;
    if (w != kFullWidth) {
      if (!escaped) continue;  // the block stays colour 0 of the cleared screen
      gfx::SetFillStyle(colour_of(k));
      gfx::Bar(kBlock * j, kBlock * i, kBlock * j + kBlock - 1, kBlock * i + kBlock - 1);
    } else if (escaped) {
      gfx::PutPixel(j, i, colour_of(k));
    } else if (!refine) {
      gfx::PutPixel(j, i, 0);
    }
  }
}

// Rows first .. h-1 of a w x h grid, painted in order; the mask (refine) holds a byte per
// pixel of those rows. Returns normally at the end or when a key is waiting after a row;
// line is set as the pass's table says.
void run_rows(int w, int h, int first, std::vector<uint8_t> mask, bool refine) {
  const Grid g = pixel_grid(picture_window(), w, h, first);
  engine::begin_pass(pic.formula, pic.depth, engine::grid_columns(g, w),
                     engine::grid_rows(g, h - first), std::move(mask));
  const bool full = w == kFullWidth;
  bool interrupted = false;
  for (int i = first; i < h; ++i) {
    paint_row(w, i, engine::pass_row(i - first), refine);
    if (full && pic.autosave && (i + 1) % kAutosaveRows == 0) autosave();
    crt::ShowFrame();
    if (crt::KeyPressed()) {
      if (full) pic.line = static_cast<int16_t>(i + 1);
      interrupted = true;
      break;
    }
  }
  engine::end_pass();
  if (!interrupted) pic.line = 0;
}

// Preview (64, 35) or Draw (640, 350).
void draw_pass(int w, int h) {
  restart_screen();
  gfx::SetAllPalette(pic.current_palette);
  if (w == kFullWidth) {
    // A bottom line in entry 15 marks an unfinished picture until row 349 is painted.
    gfx::SetColor(15);
    gfx::Line(0, kFullHeight - 1, kFullWidth - 1, kFullHeight - 1);
  }
  run_rows(w, h, 0, {}, false);
}

void refine_pass() {
  restart_screen();
  // Entry 0 keeps the interface's black during a refine pass.
  for (int e = 1; e < 16; ++e) gfx::SetPalette(e, pic.current_palette.colors[e]);
  formats::put_strips(pic.strips);
  const int first = pic.line < 0 ? 0 : pic.line;
  if (first >= kFullHeight) {
    // The draw finished its last row before the key was noticed: nothing to compute, and
    // the bottom row is kept (blanking it would leave it black with no row to repaint it).
    pic.line = 0;
    return;
  }
  // The bottom row may hold the entry-15 mark of an unfinished draw: it is computed again.
  gfx::SetColor(0);
  gfx::Line(0, kFullHeight - 1, kFullWidth - 1, kFullHeight - 1);
  gfx::SetColor(15);
  // Which pixels to compute is read once: a row is changed only when the pass paints it.
  std::vector<uint8_t> mask(static_cast<std::size_t>(kFullWidth) * (kFullHeight - first));
  for (int i = first; i < kFullHeight; ++i)
    for (int j = 0; j < kFullWidth; ++j)
      mask[(i - first) * kFullWidth + j] = gfx::GetPixel(j, i) == 0;
  run_rows(kFullWidth, kFullHeight, first, std::move(mask), true);
}

int check_mark_y(int choice) { return 129 + 20 * choice; }

constexpr std::array<MenuArea, 5> kAreas{{
    {252, 147, 310, 158, 'P'},
    {252, 167, 310, 178, 'D'},
    {252, 187, 310, 198, 'R'},
    {352, 157, 386, 168, 'G'},
    {352, 177, 386, 188, 'E'},
}};

void draw_menu_box() {
  gfx::SetFillStyle(1);
  gfx::SetColor(14);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::OutTextXY(296, 290, ">");
  gfx::Bar(238, 130, 402, 220);
  gfx::SetColor(15);
  gfx::Rectangle(238, 130, 402, 220);
  gfx::OutTextXY(254, 149, "Preview");
  gfx::OutTextXY(254, 169, "Draw");
  gfx::OutTextXY(254, 189, "Refine");
  gfx::OutTextXY(354, 159, "Go");
  gfx::OutTextXY(354, 179, "Exit");
  gfx::SetColor(12);
  for (int i = 0; i < 3; ++i) frame(kAreas[i]);
  gfx::SetColor(10);
  for (int i = 3; i < 5; ++i) frame(kAreas[i]);
}

}  // namespace

void draw_menu() {
  draw_menu_box();
  if (!pic.picture_in_memory) pic.draw_choice = 2;
  const MenuWait wait{kAreas, "DEGPR", 'E', false, true};
  for (;;) {
    gfx::SetColor(15);
    gfx::OutTextXY(318, check_mark_y(pic.draw_choice), kCheckMark);
    const uint8_t key = menu_wait(wait);
    if (key == 'G') {
      switch (pic.draw_choice) {
        case 1: draw_pass(64, 35); break;
        case 3: refine_pass(); break;
        default: draw_pass(kFullWidth, kFullHeight); break;
      }
      pic.picture_in_memory = true;
      pic.full_picture = pic.draw_choice != 1;
      formats::get_strips(pic.strips);
      break;
    }
    if (key == 'E') break;
    const int y = check_mark_y(pic.draw_choice);
    gfx::SetFillStyle(1);
    gfx::Bar(318, y, 325, y + 7);
    if (key == 'P') pic.draw_choice = 1;
    if (key == 'D') pic.draw_choice = 2;
    if (key == 'R' && pic.picture_in_memory && pic.full_picture) pic.draw_choice = 3;
  }
  gfx::SetAllPalette(pic.menu_palette);
}

}  // namespace painter
