// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The palette editor and the colour animation, through the painter under the script
// display. Each run ends by saving the current palette as OUT.PAL from the Files menu
// and quitting, so the test reads back exactly what the painter holds.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/png.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace fs = std::filesystem;

namespace {

using Codes = std::array<int, 16>;
constexpr Codes kDefault = {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};

constexpr const char* kSaveAndQuit = R"(# Files, pAlette, Save, Go, name OUT in place of any, Ok, Quit, Yes
key f
key a
key s
key g
key Enter
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
key Backspace
type OUT
key Enter
key o
key q
key y
)";

class Painter : public test_support::TempFolderTest {
 protected:
  Painter() : TempFolderTest("colours_test_") {}

  // Runs the painter on the script followed by the save of OUT.PAL; returns the codes
  // of the saved palette (size byte checked).
  Codes run(const std::string& script) {
    std::string text;
    EXPECT_EQ(painter_test::run_koldar(dir, script + kSaveAndQuit, text), 0) << text;
    const std::vector<uint8_t> bytes = painter_test::read_bytes(path("OUT.PAL"));
    Codes codes{};
    codes.fill(-100);
    EXPECT_EQ(bytes.size(), 17u);
    if (bytes.size() != 17) return codes;
    EXPECT_EQ(bytes[0], 16);
    for (int i = 0; i < 16; ++i) codes[i] = static_cast<signed char>(bytes[1 + i]);
    return codes;
  }

  std::vector<uint8_t> screenshot(const std::string& file) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    EXPECT_EQ(png::read_rgb(path(file), w, h, rgb), "");
    EXPECT_EQ(w, 640);
    return rgb;
  }

  static uint32_t pixel(const std::vector<uint8_t>& rgb, int x, int y) {
    const std::size_t i = 3 * (std::size_t(y) * 640 + x);
    if (i + 2 >= rgb.size()) return 0xFFFFFFFF;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }

  // The pixels of one letter of the levels line (0 red, 1 green, 2 blue): size 2 makes
  // each letter 16 x 16 and the letters stand 32 pixels apart.
  static std::vector<uint32_t> level_letter(const std::vector<uint8_t>& rgb, int which) {
    std::vector<uint32_t> cell;
    for (int y = 220; y < 236; ++y)
      for (int x = 260 + 32 * which; x < 276 + 32 * which; ++x) cell.push_back(pixel(rgb, x, y));
    return cell;
  }
};

// Entry 1 starts as 49: red at one third (L), green L, blue two thirds (H).
TEST_F(Painter, RedGoesRoundItsFourLevelsAndEveryChangeShowsAtOnce) {
  const Codes codes = run(R"(key c
screenshot l0.png
key r
screenshot l1.png
key r
screenshot l2.png
key r
screenshot l3.png
key r
screenshot l4.png
key e
)");
  EXPECT_EQ(codes, kDefault);  // four steps bring the code back to 49

  std::vector<std::vector<uint8_t>> shots;
  for (int n = 0; n <= 4; ++n) shots.push_back(screenshot("l" + std::to_string(n) + ".png"));
  // The code of entry 1 after each press: L H B N L for red, the rest kept.
  const int expected[] = {49, 21, 53, 17, 49};
  for (int n = 0; n <= 4; ++n) {
    SCOPED_TRACE("presses: " + std::to_string(n));
    EXPECT_EQ(pixel(shots[n], 30 + 125, 146), gfx::EgaToRgb(expected[n]));  // swatch 1
    EXPECT_EQ(level_letter(shots[n], 1), level_letter(shots[0], 1));       // green stays
    EXPECT_EQ(level_letter(shots[n], 2), level_letter(shots[0], 2));       // blue stays
  }
  EXPECT_EQ(level_letter(shots[4], 0), level_letter(shots[0], 0));
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      EXPECT_NE(level_letter(shots[a], 0), level_letter(shots[b], 0)) << a << " " << b;
  // The green letter of 49 is L, like red's at the start; N shows as nothing else does.
  EXPECT_EQ(level_letter(shots[0], 0), level_letter(shots[0], 1));
}

// Left from entry 0 wraps to 15, Right from 15 to 0; the keys 4 and 6 step as well;
// a press on a swatch selects it, a press between two swatches does nothing.
TEST_F(Painter, SelectionWrapsAndFollowsThePointer) {
  const Codes codes = run(R"(key c
key Left
key Left
key r
key Right
key g
key 6
key 6
key 4
key b
pointer 210 145 left
wait 1
pointer 210 145
pointer 259 145 left
pointer 259 145
key r
key Esc
)");
  Codes expected = kDefault;
  expected[15] = 61;  // 29: red H to B
  expected[0] = 16;   // the background, black at the opening: green to L
  expected[1] = 57;   // 49: blue H to B
  expected[3] = 5;    // 33, picked with the pointer: red L to H
  EXPECT_EQ(codes, expected);
}

// Codes outside 0 to 63 can only come from a palette file. The editor shows and keeps
// them as they are, and a change of a primary drops bits 6 and 7.
TEST_F(Painter, CodeWithBitSixOrSevenLosesItAtItsFirstChange) {
  {
    // Entry 4 is -1 and entry 5 is 0x85 (bit 7 and 5): both negative as signed bytes.
    const uint8_t record[17] = {16, 0, 49, 113, 100, 0xFF, 0x85, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};
    std::ofstream(path("IN.PAL"), std::ios::binary).write(reinterpret_cast<const char*>(record), 17);
  }
  const Codes codes = run(R"(# Files, pAlette, Load, Go, Ok (IN is the only name), Exit
key f
key a
key l
key g
key o
key e
key c
screenshot editor.png
key 6
key r
key 6
key 6
key 6
key g
key e
)");
  Codes expected = kDefault;
  expected[2] = 21;   // 113 = 64 + 49: red L to H, bit 6 gone
  expected[3] = 100;  // untouched: 64 + 36 kept
  expected[4] = -1;   // untouched: bit 7 kept
  expected[5] = 21;   // 0x85: green N to L, bits 6 and 7 gone (5 | 16)
  EXPECT_EQ(codes, expected);
  // The swatch of entry 3 shows 36 (full red), its six colour bits.
  EXPECT_EQ(pixel(screenshot("editor.png"), 3 * 30 + 125, 146), 0xFF0000u);
}

// Draw the start-up picture, then Show with the animation chosen; the key stops it
// after the given number of steps (one KeyPressed per step). That key, C, must not open
// the palette editor afterwards: the main menu discards it.
TEST_F(Painter, AnimationLeavesThePaletteRotatedByItsSteps) {
  struct Case {
    const char* mode;
    int steps;
    Codes expected;
  } cases[] = {
      {"i", 15, kDefault},
      {"i", 16, {0, 29, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13}},
      {"o", 1, {0, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.steps));
    fs::remove(path("OUT.PAL"));
    const Codes codes = run(std::string("key d\nkey g\nkey s\nkey ") + c.mode + "\nkey s\nwait " +
                            std::to_string(c.steps) + "\nkey c\n");
    EXPECT_EQ(codes, c.expected);
  }
}

// Codes that the screen cannot take (-1 keeps its entry, bit 6 or 7 set) go round with
// the others: 15 steps, each of None and In, give back the loaded palette.
TEST_F(Painter, AnimationCarriesCodesOutsideTheColourRange) {
  const uint8_t record[17] = {16, 0, 0xFF, 17, 0x85, 100, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};
  std::ofstream(path("IN.PAL"), std::ios::binary).write(reinterpret_cast<const char*>(record), 17);
  Codes loaded;
  for (int i = 0; i < 16; ++i) loaded[i] = static_cast<int8_t>(record[1 + i]);
  for (const char* mode : {"n", "i"}) {
    SCOPED_TRACE(mode);
    fs::remove(path("OUT.PAL"));
    const Codes codes = run(std::string("key f\nkey a\nkey l\nkey g\nkey o\nkey e\n") +
                            "key d\nkey g\nkey s\nkey " + mode + "\nkey s\nwait 15\nkey c\n");
    EXPECT_EQ(codes, loaded);
  }
}

}  // namespace
