// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Pointer and keyboard input of the painter: the pointer driver calls with the
// register block of the picture state, hiding and showing with the remembered position,
// the hit test, the extended-key reading, and the menu wait that every menu shares.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace painter {

void pointer_call();   // the four words of pic.pointer through the driver
void reset_pointer();  // function 0
void show_pointer();   // to the saved position, show, then leave function 3 in the block
void hide_pointer();   // remember the position, wait 100 ms, hide
// Is any button down while the pointer is inside (x1, y1) - (x2, y2), bounds included?
bool hit_test(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// One key; an extended key comes as its scan code plus 128 (Up 200, Left 203, ...).
uint8_t read_extended_key();

// Keys as the menus read them: characters, and extended keys folded as above.
constexpr uint8_t kBackspace = 8, kEnter = 13, kEsc = 27;
constexpr uint8_t kUp = 200, kLeft = 203, kRight = 205, kDown = 208;
constexpr uint8_t kNoChoice = '#';  // what a menu's key holds before a choice: none accepts it

// A menu item's pointer area and the letter it stands for.
struct MenuArea {
  int16_t x1, y1, x2, y2;
  uint8_t key;
};

// Where a screen frames an item exactly where it takes the pointer, both come from its
// table of areas: the area of a key (the first with it), and its outline in the drawing
// colour.
constexpr const MenuArea& area_of(std::span<const MenuArea> areas, uint8_t key) {
  for (const MenuArea& a : areas)
    if (a.key == key) return a;
  return areas.front();
}
void frame(const MenuArea& area);

struct MenuWait {
  std::span<const MenuArea> areas;  // tested in this order; the last hit wins
  std::string_view accepted;        // the keys that end the wait
  uint8_t escape_letter = 0;        // what Esc turns into; 0 when Esc is not special
  bool extended_keys = false;       // read with the extended-key folding
  bool upper = true;                // upper-case keys
};

// Shows the pointer, waits for an accepted key or a hit, hides the pointer and returns
// the key variable.
uint8_t menu_wait(const MenuWait& menu);

}  // namespace painter
