// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/input.h"

#include "painter/state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/pointer.h"

namespace painter {

void pointer_call() { mouse::Interrupt33(pic.pointer); }

void reset_pointer() {
  pic.pointer.ax = 0;
  pointer_call();
}

void show_pointer() {
  pic.pointer.cx = static_cast<uint16_t>(pic.saved_x);
  pic.pointer.dx = static_cast<uint16_t>(pic.saved_y);
  pic.pointer.ax = 4;
  pointer_call();
  pic.pointer.ax = 1;
  pointer_call();
  // Left in the block so that a later call on it asks for position and buttons.
  pic.pointer.ax = 3;
}

void hide_pointer() {
  pic.saved_x = static_cast<int16_t>(pic.pointer.cx);
  pic.saved_y = static_cast<int16_t>(pic.pointer.dx);
  pic.pointer.ax = 2;
  // The pause keeps a button that chose this menu from choosing in the next one at once.
  crt::Delay(100);
  pointer_call();
}

bool hit_test(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  pic.pointer.ax = 3;
  pointer_call();
  const auto x = static_cast<int16_t>(pic.pointer.cx);
  const auto y = static_cast<int16_t>(pic.pointer.dx);
  return pic.pointer.bx != 0 && x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

uint8_t read_extended_key() {
  const uint8_t c = crt::ReadKey();
  if (c != 0) return c;
  return static_cast<uint8_t>(crt::ReadKey() + 128);
}

void frame(const MenuArea& area) { gfx::Rectangle(area.x1, area.y1, area.x2, area.y2); }

uint8_t menu_wait(const MenuWait& menu) {
  show_pointer();
  uint8_t key = kNoChoice;
  for (;;) {
    if (crt::KeyPressed()) {
      key = menu.extended_keys ? read_extended_key() : crt::ReadKey();
      if (menu.upper) key = dos::upper_case(key);
      if (menu.escape_letter != 0 && key == kEsc) key = menu.escape_letter;
    }
    // Every hit overwrites: the last area in the order wins, and a hit beats a key.
    for (const MenuArea& area : menu.areas)
      if (hit_test(area.x1, area.y1, area.x2, area.y2)) key = area.key;
    if (key != 0 && menu.accepted.find(static_cast<char>(key)) != std::string_view::npos)
      break;
  }
  hide_pointer();
  return key;
}

}  // namespace painter
