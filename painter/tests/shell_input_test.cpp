// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The menu wait and the pointer layer, on the script display.
#include <gtest/gtest.h>

#include <string>

#include "painter/input.h"
#include "painter/state.h"
#include "platform/display.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

using painter_test::script;

constexpr MenuArea kAreas[] = {{10, 10, 50, 50, 'A'}, {40, 40, 90, 90, 'B'}};

uint8_t wait(const std::string& steps, MenuWait menu) {
  pic = PictureState{};
  script(steps);
  const uint8_t key = menu_wait(menu);
  EXPECT_EQ(display::finish(0), 0) << steps;
  return key;
}

TEST(MenuWait, KeysAndHits) {
  const MenuWait plain{.areas = kAreas, .accepted = "ABE"};
  EXPECT_EQ(wait("key x\nkey b\n", plain), 'B');  // upper-cased; x waits for more
  EXPECT_EQ(wait("pointer 10 50 middle\n", plain), 'A');  // on the frame line
  EXPECT_EQ(wait("pointer 45 45 left right\n", plain), 'B');  // the last area wins
  EXPECT_EQ(wait("pointer 91 45 left\npointer 50 10 right\n", plain), 'A');
  EXPECT_EQ(wait("pointer 45 45\nkey Esc\nkey e\n", plain), 'E');  // no button: no hit
  EXPECT_EQ(wait("key Esc\n", {.areas = kAreas, .accepted = "ABE", .escape_letter = 'E'}), 'E');
  EXPECT_EQ(wait("key e\nkey E\n", {.areas = kAreas, .accepted = "ABE", .upper = false}), 'E');
  // Arrows: one folded character, or a 0 and the scan code as two keys.
  EXPECT_EQ(wait("key Up\n", {.areas = kAreas, .accepted = "\xC8", .extended_keys = true}), 200);
  EXPECT_EQ(wait("key Up\n", {.areas = kAreas, .accepted = "H"}), 'H');
}

TEST(Pointer, ComesBackWhereItWasLastSeen) {
  pic = PictureState{};
  script("pointer 123 45\nkey A\n");
  EXPECT_EQ(menu_wait({.areas = kAreas, .accepted = "A"}), 'A');
  EXPECT_EQ(display::finish(0), 0);
  EXPECT_EQ(pic.saved_x, 123);
  EXPECT_EQ(pic.saved_y, 45);
  display::pointer().x = 0;
  display::pointer().y = 0;
  show_pointer();
  EXPECT_EQ(display::pointer().x, 123);
  EXPECT_EQ(display::pointer().y, 45);
  EXPECT_EQ(pic.pointer.ax, 3);  // a later call on the block asks for the status
  hide_pointer();
}

}  // namespace
}  // namespace painter
