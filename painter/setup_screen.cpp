// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/setup_screen.h"

#include <string>

#include "painter/formulas.h"
#include "painter/input.h"
#include "painter/screens.h"
#include "painter/state.h"
#include "painter/value_text.h"
#include "platform/console.h"
#include "platform/graphics.h"

namespace painter {

namespace {

// Runs the settings as a loop over the shared record pic: settle the window, redraw the values,
// wait for one item, apply it. The fixed artwork is drawn once on entry, so a pass repaints just
// values and check marks. One table ties the parts together: its letters name the items, and its
// rectangles are the frames drawn, the areas pressed and the boxes typed into. Changes go straight
// into pic, so leaving has nothing to store.
constexpr int kMaxEntry = 10;  // characters of a typed number

// The items, in the order they are tested (neighbouring frames share a row, so the order
// decides a press on it). Each area is also the item's frame.
constexpr MenuArea kAreas[] = {
    {288, 298, 353, 318, 'E'}, {468, 128, 550, 138, 'I'}, {148, 248, 230, 258, 'T'},
    {468, 158, 550, 168, 'M'}, {468, 168, 550, 178, 'K'}, {468, 178, 550, 188, 'G'},
    {468, 188, 550, 198, 'Z'}, {468, 208, 550, 218, 'Y'}, {468, 218, 550, 228, 'N'},
    {468, 238, 550, 248, 'O'}, {468, 248, 550, 258, 'F'}, {148, 128, 230, 138, 'L'},
    {148, 158, 230, 168, 'U'}, {148, 188, 230, 198, 'R'}, {148, 218, 230, 228, 'D'},
};

void draw_setup_screen() {
  draw_menu_background();

  gfx::SetColor(14);
  gfx::SetTextStyle(gfx::TriplexFont, gfx::HorizDir, 4);
  gfx::OutTextXY(276, 20, "SETUP");
  gfx::Line(276, 54, 367, 54);

  gfx::SetFillStyle(1);
  gfx::Bar(60, 120, 260, 280);
  gfx::Bar(380, 120, 580, 280);
  gfx::SetColor(15);
  gfx::Rectangle(60, 120, 260, 280);
  gfx::Rectangle(380, 120, 580, 280);

  const MenuArea& exit = area_of(kAreas, 'E');
  gfx::SetFillStyle(2);
  gfx::Bar(exit.x1, exit.y1, exit.x2, exit.y2);
  frame(exit);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 2);
  gfx::OutTextXY(291, 301, "Exit");

  // draw_values sets no text style of its own and relies on this size being left in force.
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetColor(11);
  gfx::OutTextXY(121, 110, "CALCULATION");
  gfx::OutTextXY(428, 110, "MISCELLANEOUS");

  // The capital inside a label is its key, as T in depTh, and the same letter finds the frame in
  // kAreas.
  static constexpr struct { int y; const char* label; uint8_t key; } left_labels[] = {
      {130, "Left", 'L'}, {160, "Up", 'U'}, {190, "Right", 'R'}, {220, "Down", 'D'},
      {250, "depTh", 'T'}};
  for (const auto& l : left_labels) {
    gfx::SetColor(15);
    gfx::OutTextXY(70, l.y, l.label);
    gfx::SetColor(12);
    frame(area_of(kAreas, l.key));
  }

  static constexpr struct { int y; const char* label; uint8_t key; } right_labels[] = {
      {130, "lIne", 'I'},
      {160, "FORMULA   Mandelbrot", 'M'},
      {170, "          Karven", 'K'},
      {180, "          Gavrine", 'G'},
      {190, "          Zumo", 'Z'},
      {210, "RESIZE    Yes", 'Y'},
      {220, "          No", 'N'},
      {240, "AUTOSAVE  On", 'O'},
      {250, "          oFf", 'F'}};
  gfx::SetColor(15);
  for (const auto& l : right_labels) gfx::OutTextXY(390, l.y, l.label);
  gfx::SetColor(12);
  for (const auto& l : right_labels) frame(area_of(kAreas, l.key));
}

void draw_values() {
  gfx::SetColor(15);
  gfx::SetFillStyle(1);
  // The order must follow the labels Left, Up, Right, Down: each value stands 10 pixels below its
  // label, so Right, i = 2, is at y 200.
  const double values[] = {pic.left, pic.up, pic.right, pic.down};
  for (int i = 0; i < 4; ++i) {
    gfx::Bar(142, 140 + 30 * i, 238, 150 + 30 * i);
    gfx::OutTextXY(142, 140 + 30 * i, "(" + value_text(values[i]) + ")");
  }
  gfx::Bar(142, 260, 238, 270);
  gfx::OutTextXY(142, 260, "(" + std::to_string(pic.depth) + ")");
  gfx::Bar(462, 140, 558, 150);
  gfx::OutTextXY(462, 140, "(" + std::to_string(pic.line) + ")");

  // A number outside 1 to 4 is marked as Mandelbrot while pic.formula itself stays unchanged;
  // Zumo, 4, has its mark at y 190.
  const int formula = pic.formula >= 1 && pic.formula <= 4 ? pic.formula : 1;
  gfx::OutTextXY(560, 150 + 10 * formula, kCheckMark);
  gfx::OutTextXY(560, pic.resize ? 210 : 220, kCheckMark);
  gfx::OutTextXY(560, pic.autosave ? 240 : 250, kCheckMark);
}

// A number typed into the frame of an item.
double entry_in(uint8_t key) {
  const MenuArea& a = area_of(kAreas, key);
  return number_entry(a.x1, a.y1);
}

uint8_t wait_for_item() {
  return menu_wait({.areas = kAreas, .accepted = "DEFGIKLMNORTUYZ", .escape_letter = 'E'});
}

}  // namespace

void settle_window() {
  // A crossed pair keeps Left and moves Right: 3 and 1 become 3 and 4. This precedes the bounds
  // because adding 1 can pass them.
  if (pic.left > pic.right) pic.right = pic.left + 1;
  if (pic.down > pic.up) pic.up = pic.down + 1;
  pic.left = bound_window_value(pic.left);
  pic.right = bound_window_value(pic.right);
  pic.down = bound_window_value(pic.down);
  pic.up = bound_window_value(pic.up);
  if (pic.resize) window_aspect_correction();
}

// The bars below erase with the fill style the caller left set, so it must match the background of
// the box.
double number_entry(int16_t x, int16_t y) {
  gfx::SetColor(15);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::OutTextXY(x - 10, y + 2, ">");
  std::string text;
  double value = 0;
  for (;;) {
    while (!crt::KeyPressed()) {
    }
    const uint8_t key = crt::ReadKey();
    if (key == 0) {
      // An extended key is no character of a number: its scan code goes with it.
      crt::ReadKey();
      continue;
    }
    if (key == kEnter) {
      // Text that parse_number rejects stays in the box for correction, and the loop goes on.
      if (parse_number(text, value)) {
        value = painter_real(value);
        break;
      }
    } else if (key == kBackspace) {
      if (!text.empty()) {
        const int n = static_cast<int>(text.size());
        // A character cell is 8 pixels wide: with n = 3 the bar covers x + 18 to x + 25. The size
        // is taken before pop_back shortens the text.
        gfx::Bar(x + 2 + 8 * (n - 1), y + 2, x + 1 + 8 * n, y + 9);
        text.pop_back();
      }
    } else if (key == '+' || key == '-' || key == '.' || (key >= '0' && key <= '9')) {
      if (text.size() < kMaxEntry) {
        gfx::OutTextXY(x + 2 + 8 * static_cast<int>(text.size()), y + 2,
                       std::string(1, static_cast<char>(key)));
        text += static_cast<char>(key);
      }
    }
  }
  gfx::Bar(x + 1, y + 1, x + 80, y + 9);
  gfx::Bar(x - 10, y + 2, x - 3, y + 9);
  return value;
}

void setup_screen() {
  draw_setup_screen();
  for (bool done = false; !done;) {
    if (!pic.picture_in_memory) pic.line = 0;
    settle_window();
    draw_values();

    const uint8_t key = wait_for_item();
    // No old value is compared, so choosing the current formula again or retyping the same edge
    // also drops the picture. Depth, line and autosave keep it.
    switch (key) {
      case 'E': case 'F': case 'I': case 'O': case 'T': break;
      default: pic.picture_in_memory = false;  // the window, formula or RESIZE
    }
    switch (key) {
      case 'E': done = true; break;
      case 'O': pic.autosave = true; break;
      case 'F': pic.autosave = false; break;
      case 'M': pic.formula = 1; break;
      case 'K': pic.formula = 2; break;
      case 'G': pic.formula = 3; break;
      case 'Z': pic.formula = 4; break;
      case 'Y': pic.resize = true; break;
      case 'N': pic.resize = false; break;
      case 'L': pic.left = entry_in('L'); break;
      case 'U': pic.up = entry_in('U'); break;
      case 'R': pic.right = entry_in('R'); break;
      case 'D': pic.down = entry_in('D'); break;
      // 32767 is the largest value that pic.depth, an int16_t, can hold.
      case 'T': pic.depth = rounded_limit(entry_in('T'), 32767); break;
      case 'I': pic.line = rounded_limit(entry_in('I'), 349); break;
    }
    // draw_values adds check marks without erasing earlier ones, so their whole column is wiped
    // here before the next pass draws the current three.
    gfx::SetFillStyle(1);
    gfx::Bar(560, 160, 570, 260);
  }
}

}  // namespace painter
