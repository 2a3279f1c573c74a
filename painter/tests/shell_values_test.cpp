// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The setup screen's value text, number grammar and limits, the zoom's window, and the
// main menu's palette text and type letters.
#include <gtest/gtest.h>

#include <cmath>

#include "painter/main_menu.h"
#include "painter/value_text.h"
#include "painter/zoom.h"

namespace painter {
namespace {

// Literal values go straight into the painter's conversion functions, with no script display and
// no shared picture state, so the tests can run in any order. They follow the way a typed number
// takes: text becomes a double, is limited to its range, and is turned back into the fixed-width
// text of a value field. The last tests map a zoom rectangle to window edges and read the default
// palette.
TEST(ValueText, Table) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {-0.7, "-0.7000000"},
      {-0.69999999999982, "-0.7000000"},  // -0.7 as the 6-byte real holds it
      {painter_real(-0.7), "-0.7000000"},
      {painter_real(0.1), "+0.1000000"},
      {2.3, "+2.3000000"},
      {1.2, "+1.2000000"},
      {-1.2, "-1.2000000"},
      {0.0, "+0.0000000"},
      {9.9999999, "+9.9999999"},
      {-9.9999999, "-9.9999999"},
      {0.12345678, "+0.1234568"},   // the last decimal is rounded
      {0.12345696, "+0.1234569"},  // ... but never up from 9
      {0.00000009, "+0.0000001"},
      {1.99999999999, "+2.0000000"},  // the correction carries
      {0.6521126760563, "+0.6521127"},
      {-0.116571428571, "-0.1165714"},
      {12.5, "+1.5000000"},  // only from files written elsewhere: the first digit
      {-std::ldexp(1.0, 100), "-1.0000000"},  // 1.27e30
  };
  for (const auto& c : cases) EXPECT_EQ(value_text(c.v), c.text) << c.v;
}

TEST(ValueText, LastDecimalNeverRoundsUpFromNine) {
  EXPECT_EQ(value_text(0.00000096), "+0.0000009");
  EXPECT_EQ(value_text(0.00000086), "+0.0000009");
}

// A lone point counts as zero, but a lone sign is refused; a sign may only come first, and a
// second point is refused.
TEST(NumberGrammar, Table) {
  const struct {
    const char* text;
    bool valid;
    double value;
  } cases[] = {
      {"12", true, 12},    {"-0.5", true, -0.5}, {"+3", true, 3},       {".5", true, 0.5},
      {"5.", true, 5},     {".", true, 0},       {"-.", true, 0},       {"0", true, 0},
      {"-40000", true, -40000}, {"2.5", true, 2.5}, {"9999999999", true, 9999999999.0},
      {"", false, 0},      {"+", false, 0},      {"-", false, 0},       {"1.2.3", false, 0},
      {"1-2", false, 0},   {"+-1", false, 0},    {"..", false, 0},      {"1+", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects -123, so finding it afterwards proves that a refused text left the caller's
    // value alone.
    double v = -123;
    EXPECT_EQ(parse_number(c.text, v), c.valid) << '"' << c.text << '"';
    if (c.valid) EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    else EXPECT_EQ(v, -123) << "refused text changed the value: " << c.text;
  }
}

// The sign is dropped, halves round up and the limit comes last: -2.5 gives 3, and 348.6 gives
// 349.
TEST(Limits, DepthAndLineRounding) {
  EXPECT_EQ(rounded_limit(0, 32767), 0);
  EXPECT_EQ(rounded_limit(-40000, 32767), 32767);
  EXPECT_EQ(rounded_limit(2.5, 32767), 3);
  EXPECT_EQ(rounded_limit(-2.5, 32767), 3);
  EXPECT_EQ(rounded_limit(2.49, 32767), 2);
  // This value does not fit a 32-bit integer, so it must be limited before any narrowing.
  EXPECT_EQ(rounded_limit(9999999999.0, 32767), 32767);
  EXPECT_EQ(rounded_limit(400, 349), 349);
  EXPECT_EQ(rounded_limit(348.6, 349), 349);
  EXPECT_EQ(rounded_limit(349.4, 349), 349);
}

TEST(Limits, WindowBounds) {
  EXPECT_NEAR(bound_window_value(20), 9.9999999, 1e-11);
  // Ten itself is already out of range, since the value text has room for one digit before the
  // point.
  EXPECT_EQ(bound_window_value(10), bound_window_value(20));
  EXPECT_NEAR(bound_window_value(-10), -9.9999999, 1e-11);
  EXPECT_EQ(value_text(bound_window_value(20)), "+9.9999999");
  EXPECT_EQ(value_text(bound_window_value(-10)), "-9.9999999");
  EXPECT_EQ(bound_window_value(9.99), 9.99);
  EXPECT_EQ(bound_window_value(-9.99), -9.99);
}

TEST(ZoomWindow, StartRectangleOnStartWindow) {
  const Window n = zoom_window({-0.7, 1.2, 2.3, -1.2}, 288, 157, 64, 35);
  EXPECT_NEAR(n.left, 3.0 / 639 * 288 - 0.7, 1e-12);
  EXPECT_NEAR(n.left, 0.6521126760, 1e-9);
  // The far edges divide by 640 and 350, the near ones by 639 and 349: 3 / 640 * (288 + 64) - 0.7
  // = 0.95.
  EXPECT_NEAR(n.right, 0.95, 1e-12);
  EXPECT_NEAR(n.up, -2.4 / 349 * 157 + 1.2, 1e-12);
  EXPECT_NEAR(n.up, 0.1203438395, 1e-9);
  EXPECT_NEAR(n.down, -0.1165714286, 1e-9);
}

// With width 0 both edges use column 639, but the differing divisors give left 2.3 and right about
// 2.2953.
TEST(ZoomWindow, EmptyWidthPutsRightLeftOfLeft) {
  const Window n = zoom_window({-0.7, 1.2, 2.3, -1.2}, 639, 157, 0, 35);
  EXPECT_LT(n.right, n.left);
}

TEST(MainMenu, DefaultPaletteAndTypeLetters) {
  const gfx::Palette p = palette_from_text(kDefaultPaletteText);
  const int expected[16] = {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};
  EXPECT_EQ(p.size, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.colors[i], expected[i]) << i;
  EXPECT_EQ(type_letter_of(1), 'M');
  EXPECT_EQ(type_letter_of(2), 'K');
  EXPECT_EQ(type_letter_of(3), 'G');
  EXPECT_EQ(type_letter_of(4), 'Z');
}

}  // namespace
}  // namespace painter
