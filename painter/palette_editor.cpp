// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The palette editor "SET COLORPALETTE": changes the red, green and blue levels of the
// 16 entries of the current palette, one primary at a time, and applies every change
// to the screen at once. Exit keeps every change; there is no cancel.
#include <string>

#include "painter/palette_editor.h"

#include "painter/input.h"
#include "painter/screens.h"
#include "painter/state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace painter {
namespace {

// An EGA colour code holds two bits per primary: a one-third bit (red 32, green 16,
// blue 8) and a two-thirds bit (red 4, green 2, blue 1); both together are full.
struct Primary {
  uint8_t key;
  int third, two_thirds;
  int keep;  // the bits a change of this primary leaves alone (bits 6 and 7 go)
};
constexpr Primary kPrimaries[] = {
    {'R', 32, 4, 27},
    {'G', 16, 2, 45},
    {'B', 8, 1, 54},
};
constexpr char kLevelLetters[] = "NLHB";

// Exit's area is its frame; the arrows' and the primaries' frames share their edges,
// which the areas split between neighbours.
constexpr MenuArea kAreas[] = {
    {498, 298, 564, 316, 'E'}, {78, 298, 119, 316, '4'},  {121, 298, 160, 316, '6'},
    {258, 198, 284, 216, 'R'}, {286, 198, 311, 216, 'G'}, {313, 198, 339, 216, 'B'},
};

int level_of(int code, const Primary& p) {
  return ((code & p.third) ? 1 : 0) + ((code & p.two_thirds) ? 2 : 0);
}

int bits_of(int level, const Primary& p) {
  return ((level & 1) ? p.third : 0) | ((level & 2) ? p.two_thirds : 0);
}

int code_of(int entry) { return pic.current_palette.colors[entry]; }

// A number written so that one and two digits stand centred over their swatch.
void write_code(int entry) {
  int code = code_of(entry);
  int x = code < 10 ? 30 * entry + 125 : 30 * entry + 120;
  gfx::OutTextXY(x, 160, std::to_string(code));
}

void selection_frame(int entry, int color) {
  gfx::SetColor(color);
  gfx::Rectangle(30 * entry + 116, 138, 30 * entry + 135, 155);
  gfx::SetColor(kWhite);
}

void draw_screen() {
  gfx::ClearDevice();
  for (int i = 1; i < 16; ++i) gfx::SetPalette(i, code_of(i));
  gfx::SetPalette(kBlack, 0);

  gfx::SetColor(kWhite);
  gfx::Rectangle(0, 0, 639, 349);
  gfx::Rectangle(1, 1, 638, 348);
  gfx::SetTextStyle(gfx::TriplexFont, gfx::HorizDir, 4);
  gfx::OutTextXY(175, 24, "SET COLORPALETTE");
  gfx::Line(175, 59, 465, 59);

  gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 5);
  gfx::OutTextXY(20, 120, "COLOR Nr.");
  gfx::OutTextXY(20, 160, "ABSOLUTE");
  gfx::OutTextXY(170, 200, "ATTRIBUTE");
  gfx::OutTextXY(370, 220, "BITS SET");
  gfx::OutTextXY(100, 280, "COLOR");

  // The screen palette is now the current palette with a black background entry.
  const gfx::Palette set = pic.current_palette;
  read_current_palette(set);

  for (int i = 0; i < 16; ++i) {
    gfx::OutTextXY(i < 10 ? 30 * i + 125 : 30 * i + 120, 120, std::to_string(i));
    gfx::SetFillStyle(i);
    gfx::Bar(30 * i + 118, 140, 30 * i + 133, 153);
    write_code(i);
  }

  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 2);
  gfx::OutTextXY(260, 200, "R G B");
  gfx::Rectangle(258, 198, 285, 216);
  gfx::Rectangle(285, 198, 312, 216);
  gfx::Rectangle(312, 198, 339, 216);

  gfx::OutTextXY(80, 300, "<- ->");
  gfx::Rectangle(78, 298, 120, 316);
  gfx::Rectangle(120, 298, 160, 316);
  gfx::OutTextXY(500, 300, "Exit");
  frame(area_of(kAreas, 'E'));

  gfx::SetFillStyle(kBlack);
}

bool accepted(uint8_t key) {
  return key == '4' || key == '6' || key == 'B' || key == 'E' || key == 'G' || key == 'N' ||
         key == 'R';
}

// The menu wait of the editor. Besides its areas it has the swatch row, where a press
// selects the entry under the pointer at once and answers N; a typed N is not taken,
// so that N always means "the selection moved by the pointer".
uint8_t wait_for_key(int& selected) {
  show_pointer();
  uint8_t key = kNoChoice;
  while (!accepted(key)) {
    if (crt::KeyPressed()) {
      key = dos::upper_case(read_extended_key());
      if (key == 'N') key = kNoChoice;
      if (key == kEsc) key = 'E';
      if (key == kLeft) key = '4';
      if (key == kRight) key = '6';
    }
    for (const MenuArea& a : kAreas)
      if (hit_test(a.x1, a.y1, a.x2, a.y2)) key = a.key;
    if (hit_test(117, 139, 584, 154)) {
      int d = static_cast<int16_t>(pic.pointer.cx) - 118;
      if (d % 30 < 16) {
        hide_pointer();
        selection_frame(selected, kBlack);
        show_pointer();
        selected = d / 30;
        key = 'N';
      }
    }
  }
  hide_pointer();
  return key;
}

}  // namespace

void palette_editor() {
  draw_screen();
  int selected = 1;
  uint8_t key = kNoChoice;
  while (key != 'E') {
    selection_frame(selected, kWhite);

    gfx::SetTextStyle(gfx::SmallFont, gfx::HorizDir, 5);
    for (int i = 0; i < 16; ++i) write_code(i);

    std::string levels;
    for (const Primary& p : kPrimaries) {
      if (!levels.empty()) levels += ' ';
      levels += kLevelLetters[level_of(code_of(selected), p)];
    }
    gfx::Bar(260, 220, 350, 240);
    gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 2);
    gfx::OutTextXY(260, 220, levels);

    key = wait_for_key(selected);

    gfx::Bar(30 * selected + 120, 160, 30 * selected + 135, 180);
    if (key != 'N') selection_frame(selected, kBlack);
    if (key == '4') selected = (selected + 15) % 16;
    if (key == '6') selected = (selected + 1) % 16;
    for (const Primary& p : kPrimaries) {
      if (key != p.key) continue;
      int code = code_of(selected);
      int level = (level_of(code, p) + 1) % 4;
      pic.current_palette.colors[selected] = static_cast<int8_t>((code & p.keep) | bits_of(level, p));
      gfx::SetAllPalette(pic.current_palette);
    }
  }
  gfx::SetAllPalette(pic.menu_palette);
}

}  // namespace painter
