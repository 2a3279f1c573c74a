// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Show menu: shows the picture in memory in the current palette, optionally cycling
// entries 1 to 15 so that the picture seems to flow inwards or outwards, and leads to
// the zoom.
#include <string>

#include "painter/show_menu.h"

#include "formats/picture_files.h"
#include "painter/input.h"
#include "painter/screens.h"
#include "painter/state.h"
#include "painter/zoom.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace painter {
namespace {

// The three modes (framed in light red), then Show, Zoom and Exit (light green).
constexpr MenuArea kAreas[] = {
    {289, 131, 323, 141, 'N'}, {289, 161, 323, 171, 'I'}, {289, 191, 323, 201, 'O'},
    {251, 211, 285, 221, 'S'}, {353, 211, 387, 221, 'Z'}, {353, 161, 387, 171, 'E'},
};

void draw_show_menu() {
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetColor(14);
  gfx::OutTextXY(545, 290, ">");

  gfx::SetFillStyle(1);
  gfx::Bar(238, 120, 402, 230);
  gfx::SetColor(15);
  gfx::Rectangle(238, 120, 402, 230);

  gfx::SetTextStyle(gfx::DefaultFont, gfx::VertDir, 1);
  gfx::OutTextXY(260, 130, "  COLOR  ");
  gfx::OutTextXY(270, 130, "ANIMATION");

  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::OutTextXY(291, 133, "None");
  gfx::OutTextXY(291, 163, "In");
  gfx::OutTextXY(291, 193, "Out");
  gfx::SetColor(12);
  for (int i = 0; i < 3; ++i) frame(kAreas[i]);

  gfx::SetColor(15);
  gfx::OutTextXY(253, 213, "Show");
  gfx::OutTextXY(355, 213, "Zoom");
  gfx::OutTextXY(355, 163, "Exit");
  gfx::SetColor(10);
  for (int i = 3; i < 6; ++i) frame(kAreas[i]);
  gfx::SetColor(15);
}

bool button_down() {
  pic.pointer.ax = 3;
  pointer_call();
  return pic.pointer.bx != 0;
}

}  // namespace

void show_screen() {
  gfx::ClearDevice();
  take_palette_size();
  for (int i = 1; i < 16; ++i) gfx::SetPalette(i, pic.current_palette.colors[i]);
  formats::put_strips(pic.strips);
}

// One step of the animation. The rotation is made on the screen and then taken back
// into the current palette, so that the current palette always holds what is on view;
// codes outside 0 to 63 go round with the others unchanged.
void animation_step(int mode) {
  gfx::Palette& cur = pic.current_palette;
  gfx::Palette set = cur;
  if (mode == kShowIn) {
    for (int i = 15; i >= 2; --i) set.colors[i] = cur.colors[i - 1];
    set.colors[1] = cur.colors[15];
    for (int i = 15; i >= 1; --i) gfx::SetPalette(i, set.colors[i]);
  } else if (mode == kShowOut) {
    for (int i = 1; i <= 14; ++i) set.colors[i] = cur.colors[i + 1];
    set.colors[15] = cur.colors[1];
    for (int i = 1; i <= 15; ++i) gfx::SetPalette(i, set.colors[i]);
  }
  read_current_palette(set);
}

namespace {

// Draws the picture in memory and runs the animation of the chosen mode until a key
// or a pointer button. The key is left waiting: the main menu discards it.
void show() {
  show_screen();
  do {
    animation_step(pic.show_choice);
    if (pic.show_choice != kShowNone) crt::Delay(kShowStepPause);
  } while (!button_down() && !crt::KeyPressed());
}

}  // namespace

void show_menu() {
  draw_show_menu();
  const MenuWait wait{kAreas, "EINOSZ", 'E', false, true};
  for (;;) {
    gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
    gfx::OutTextXY(276, 30 * pic.show_choice + 103, kCheckMark);
    uint8_t key = menu_wait(wait);
    if (key == 'N' || key == 'I' || key == 'O') {
      gfx::SetFillStyle(1);
      gfx::Bar(276, 30 * pic.show_choice + 103, 283, 30 * pic.show_choice + 110);
      pic.show_choice = key == 'N' ? kShowNone : key == 'I' ? kShowIn : kShowOut;
      continue;
    }
    if (key == 'S') show();
    if (key == 'Z') zoom();
    break;
  }
  gfx::SetAllPalette(pic.menu_palette);
}

}  // namespace painter
