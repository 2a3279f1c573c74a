// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The setup screen and the zoom, run in this process on the script display: the script
// types and clicks, the test reads the picture state and the screen afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "painter/setup_screen.h"
#include "painter/state.h"
#include "painter/value_text.h"
#include "painter/zoom.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

using painter_test::all_steps_ran;
using painter_test::script;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    painter_test::fresh_painter();
  }

  static bool any_pixel(int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (gfx::GetPixel(x, y) == colour) return true;
    return false;
  }
  static std::vector<uint8_t> area(int x1, int y1, int x2, int y2) {
    std::vector<uint8_t> pixels;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) pixels.push_back(static_cast<uint8_t>(gfx::GetPixel(x, y)));
    return pixels;
  }
};

// --- setup screen ---

TEST_F(Screens, TwentyIntoLeftLeavesAWindowOfWidthZeroAtTheBound) {
  script("key L\ntype 20\nkey Enter\nkey E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.left, pic.right);
  EXPECT_EQ(value_text(pic.left), "+9.9999999");
  // Both value fields show the same text.
  EXPECT_EQ(area(142, 140, 238, 150), area(142, 200, 238, 210));
  EXPECT_NE(area(142, 140, 238, 150), area(142, 170, 238, 180));
  EXPECT_FALSE(pic.picture_in_memory);
}

TEST_F(Screens, DepthIsTheRoundedAbsoluteValueUpTo32767) {
  const struct {
    const char* typed;
    int depth;
  } cases[] = {{"-40000", 32767}, {"2.5", 3}, {"0", 0}, {"-2.5", 3}, {".", 0}};
  for (const auto& c : cases) {
    pic.picture_in_memory = true;
    script(std::string("key t\ntype ") + c.typed + "\nkey Enter\nkey Esc\n");
    setup_screen();
    all_steps_ran();
    EXPECT_EQ(pic.depth, c.depth) << c.typed;
    EXPECT_TRUE(pic.picture_in_memory) << "depth keeps the picture";
  }
}

TEST_F(Screens, RefusedEntryStaysForCorrection) {
  // "1-2" is refused silently; two Backspaces leave "1"; extended keys and letters are
  // ignored; the eleventh character is not taken.
  script("key T\ntype 1-2\nkey Enter\nkey Backspace\nkey Backspace\nkey Up\ntype x\nkey Enter\n"
         "key T\ntype 12345678901\nkey Enter\nkey E\n");
  pic.depth = 7;
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.depth, 32767);  // 1234567890 limited
  script("key T\ntype 1-2\nkey Enter\nkey Backspace\nkey Backspace\nkey Up\ntype x\nkey Enter\nkey E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.depth, 1);
}

TEST_F(Screens, LineIsLimitedTo349WithAPictureAndZeroWithout) {
  pic.picture_in_memory = true;
  script("key I\ntype 400\nkey Enter\nkey E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.line, 349);
  EXPECT_TRUE(pic.picture_in_memory);

  pic.picture_in_memory = false;
  script("key I\ntype 400\nkey Enter\nkey E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.line, 0);
}

TEST_F(Screens, ResizeReshapesTheTypedWindow) {
  script("key L\ntype 0\nkey Enter\nkey R\ntype 4\nkey Enter\nkey D\ntype 0\nkey Enter\n"
         "key U\ntype 1\nkey Enter\nkey Y\nkey E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_TRUE(pic.resize);
  EXPECT_NEAR(pic.left, 0.8820, 1e-4);
  EXPECT_NEAR(pic.right, 3.1180, 1e-4);
  EXPECT_NEAR(pic.down, -0.3944, 1e-4);
  EXPECT_NEAR(pic.up, 1.3944, 1e-4);
  EXPECT_EQ(value_text(pic.left), "+0.8819660");
}

TEST_F(Screens, WhichChoicesForgetThePicture) {
  const struct {
    const char* keys;
    bool kept;
  } cases[] = {{"E", true}, {"O", true}, {"F", true}, {"M", false}, {"N", false},
               {"Y", false}};
  for (const auto& c : cases) {
    pic = PictureState{};
    pic.picture_in_memory = true;
    script(std::string("key ") + c.keys + (c.keys[0] == 'E' ? "\n" : "\nkey E\n"));
    setup_screen();
    all_steps_ran();
    EXPECT_EQ(pic.picture_in_memory, c.kept) << c.keys;
  }
  // Typing the same window value again forgets it too.
  pic = PictureState{};
  pic.picture_in_memory = true;
  script("key L\ntype -0.7\nkey Enter\nkey E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_FALSE(pic.picture_in_memory);
  EXPECT_EQ(value_text(pic.left), "-0.7000000");
}

TEST_F(Screens, CheckMarksFollowTheChoices) {
  // A dot of the check mark glyph, found by writing one.
  gfx::SetColor(15);
  gfx::OutTextXY(0, 0, "\xFB");
  int dx = -1, dy = -1;
  for (int y = 0; y < 8 && dx < 0; ++y)
    for (int x = 0; x < 8 && dx < 0; ++x)
      if (gfx::GetPixel(x, y) == 15) dx = x, dy = y;
  ASSERT_GE(dx, 0);
  gfx::ClearDevice();
  auto mark = [&](int y, bool shown) {
    return "expect-pixel " + std::to_string(560 + dx) + " " + std::to_string(y + dy) +
           (shown ? " 15\n" : " 1\n");
  };
  // The marks of the start values, then of the new choices, and the old ones gone.
  script(mark(160, true) + mark(170, false) + mark(220, true) + mark(250, true) +
         "key K\nkey Y\nkey O\n" + mark(160, false) + mark(170, true) + mark(210, true) +
         mark(220, false) + mark(240, true) + mark(250, false) + "key E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.formula, 2);
  EXPECT_TRUE(pic.resize);
  EXPECT_TRUE(pic.autosave);
}

// Script checks that every pixel of (x1, y1) - (x2, y2) holds the colour.
std::string expect_area(int x1, int y1, int x2, int y2, int colour) {
  std::string steps;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      steps += "expect-pixel " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(colour) + "\n";
  return steps;
}

// A script check of one dot of the glyph of c written at (x, y) in white.
std::string expect_glyph(char c, int x, int y) {
  gfx::ClearDevice();
  gfx::SetColor(15);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::OutTextXY(0, 0, std::string(1, c));
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 8; ++dx)
      if (gfx::GetPixel(dx, dy) == 15) {
        gfx::ClearDevice();
        return "expect-pixel " + std::to_string(x + dx) + " " + std::to_string(y + dy) + " 15\n";
      }
  ADD_FAILURE() << "no dot in the glyph of " << c;
  return "";
}

TEST_F(Screens, NumberEntryWritesInItsBoxAndClearsIt) {
  // depTh's box has its corner at (148, 248): the ">" at (138, 250), the characters from
  // (150, 250) on, 8 pixels apart; Backspace blanks the last cell, the end of the entry
  // the inside of the box (up to its right frame) and the ">".
  script("key T\ntype 1234567890\n" + expect_glyph('>', 138, 250) + expect_glyph('1', 150, 250) +
         expect_glyph('0', 222, 250) + "key Backspace\n" + expect_area(222, 250, 229, 257, 1) +
         expect_glyph('9', 214, 250) + "key Enter\n" + expect_area(149, 249, 229, 257, 1) +
         expect_area(138, 250, 145, 257, 1) + "key E\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.depth, 32767);
}

TEST_F(Screens, PointerChoosesOnTheFrameLine) {
  // A button held on the corner of the Zumo box, released at the next poll, then held on
  // the corner of the Exit box.
  script("pointer 550 198 right\nwait 1\npointer 550 198\npointer 288 298 middle\n");
  setup_screen();
  all_steps_ran();
  EXPECT_EQ(pic.formula, 4);
}

// --- zoom ---

int pattern(int x, int y) { return (x / 3 + y) % 16; }

class Zoom : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    for (int y = 0; y < gfx::kHeight; ++y)
      for (int x = 0; x < gfx::kWidth; ++x) gfx::PutPixel(x, y, pattern(x, y));
    formats::get_strips(pic.strips);
    pic.picture_in_memory = true;
  }
  static bool screen_is_the_picture() {
    for (int y = 0; y < gfx::kHeight; ++y)
      for (int x = 0; x < gfx::kWidth; ++x)
        if (gfx::GetPixel(x, y) != pattern(x, y)) return false;
    return true;
  }
  static void expect_window(int x, int y, int w, int h) {
    const Window n = zoom_window({-0.7, 1.2, 2.3, -1.2}, x, y, w, h);
    EXPECT_EQ(pic.left, n.left);
    EXPECT_EQ(pic.up, n.up);
    EXPECT_EQ(pic.right, n.right);
    EXPECT_EQ(pic.down, n.down);
  }
};

TEST_F(Zoom, AcceptingTheStartRectangle) {
  // While it waits, the rectangle is inverted on the picture except at its corners.
  script("expect-pixel 300 157 " + std::to_string(pattern(300, 157) ^ 15) +
         "\nexpect-pixel 288 170 " + std::to_string(pattern(288, 170) ^ 15) +
         "\nexpect-pixel 288 157 " + std::to_string(pattern(288, 157)) +
         "\nexpect-pixel 351 191 " + std::to_string(pattern(351, 191)) +
         "\nexpect-pixel 352 170 " + std::to_string(pattern(352, 170)) + "\nkey E\n");
  zoom();
  all_steps_ran();
  EXPECT_NEAR(pic.left, 0.6521126760, 1e-9);
  EXPECT_NEAR(pic.right, 0.95, 1e-12);
  EXPECT_NEAR(pic.up, 0.1203438395, 1e-9);
  EXPECT_NEAR(pic.down, -0.1165714286, 1e-9);
  EXPECT_FALSE(pic.picture_in_memory);
  EXPECT_TRUE(screen_is_the_picture());
  // Back in copy mode: a line drawn twice stays.
  gfx::SetColor(15);
  gfx::Line(0, 0, 10, 0);
  gfx::Line(0, 0, 10, 0);
  EXPECT_EQ(gfx::GetPixel(5, 0), 15);
}

TEST_F(Zoom, QuitKeepsEverythingAndLowerCaseIsNoCommand) {
  script("key e\nkey q\nkey Right\nkey Q\n");
  zoom();
  all_steps_ran();
  EXPECT_EQ(pic.left, -0.7);
  EXPECT_EQ(pic.up, 1.2);
  EXPECT_EQ(pic.right, 2.3);
  EXPECT_EQ(pic.down, -1.2);
  EXPECT_TRUE(pic.picture_in_memory);
  EXPECT_TRUE(screen_is_the_picture());
}

TEST_F(Zoom, KeysMoveAndSizeWithinTheScreen) {
  const struct {
    std::string keys;
    int x, y, w, h;
  } cases[] = {
      {"key Right", 289, 157, 64, 35},
      {"key Left", 287, 157, 64, 35},
      {"key Up", 288, 156, 64, 35},
      {"key Down", 288, 158, 64, 35},
      {"type 4826", 288, 157, 64, 35},
      {"type ,;.:", 288, 157, 64, 35},
      {"type ;;", 288, 157, 48, 35},
      {"type +*", 288, 157, 64, 26},
      {"type -_", 288, 157, 64, 44},
      {"type " + std::string(60, '6'), 568, 157, 64, 35},   // stops while X + W < 632
      {"type " + std::string(60, '2'), 288, 309, 64, 35},   // stops while Y + H < 342
      {"type " + std::string(60, '4'), 0, 157, 64, 35},
      {"type " + std::string(400, '.'), 288, 157, 352, 35},  // widens up to column 639
      {"type " + std::string(10, '*'), 288, 157, 64, 3},
      {"type " + std::string(70, ','), 288, 157, 1, 35},
  };
  for (const auto& c : cases) {
    pic = PictureState{};
    Zoom::SetUp();
    script(c.keys + "\nkey E\n");
    zoom();
    all_steps_ran();
    SCOPED_TRACE(c.keys.substr(0, 12));
    expect_window(c.x, c.y, c.w, c.h);
  }
}

TEST_F(Zoom, Buttons) {
  const struct {
    std::string steps;
    int x, y, w, h;
  } cases[] = {
      // Left button: the corner to the pointer; in column 639 the width becomes 0.
      {"pointer 639 100 left\nwait 3\npointer 639 100", 639, 100, 0, 35},
      {"pointer 10 349 left\nwait 3\npointer 10 349", 10, 349, 64, 0},
      {"pointer 600 20 left\nwait 3\npointer 600 20", 600, 20, 39, 35},
      // Right button: the far corner; above or left of the corner the size is 2.
      {"pointer 400 300 right\nwait 3\npointer 400 300", 288, 157, 112, 143},
      {"pointer 100 100 right\nwait 3\npointer 100 100", 288, 157, 2, 2},
      // A key read in the same pass as the left button applies after the move.
      {"pointer 100 50 left\nwait 2\ntype 6\nwait 1\npointer 100 50", 108, 50, 64, 35},
      // Both buttons or the middle one do nothing.
      {"pointer 100 100 left right\npointer 100 100 middle\npointer 0 0", 288, 157, 64, 35},
  };
  for (const auto& c : cases) {
    pic = PictureState{};
    Zoom::SetUp();
    script(c.steps + "\nkey E\n");
    zoom();
    all_steps_ran();
    SCOPED_TRACE(c.steps.substr(0, 24));
    expect_window(c.x, c.y, c.w, c.h);
  }
}

TEST_F(Zoom, ResizeReshapesTheNewWindow) {
  pic.resize = true;
  script("type ;;;\nkey E\n");
  zoom();
  all_steps_ran();
  EXPECT_NEAR((pic.right - pic.left) / (pic.up - pic.down), 1.25, 1e-9);
}

}  // namespace
}  // namespace painter
