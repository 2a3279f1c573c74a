// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The escape count, the colours, the grid and the window aspect correction on points and
// windows whose results are known by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "painter/formulas.h"
#include "painter/state.h"

namespace painter {
namespace {

struct WindowGuard {
  PictureState saved = pic;
  ~WindowGuard() { pic = saved; }
};

TEST(Formulas, KnownPointsOfMandelbrot) {
  // z: -2.1, 2.31, 3.2361; 3.2361^2 = 10.47 is the first square magnitude to reach 8.
  EXPECT_EQ(escape_count(1, 32, 2.1, 0), 3);
  EXPECT_EQ(colour_of(3), 4);
  // z alternates between -1 and 0.
  EXPECT_EQ(escape_count(1, 32, 1, 0), 32);
  EXPECT_EQ(escape_count(1, 32767, 1, 0), 32767);
}

TEST(Formulas, DepthLimitComesBeforeTheEscapeTest) {
  for (int f = 1; f <= 4; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(escape_count(f, 0, 5, 5), 0);  // no iteration at all
    EXPECT_EQ(escape_count(f, 1, 5, 5), 1);  // escapes only after the last iteration
    EXPECT_EQ(escape_count(f, 2, 5, 5), 1);  // |z1|^2 >= 8: escaped with count 1
    EXPECT_EQ(colour_of(escape_count(f, 2, 5, 5)), 2);
    EXPECT_EQ(escape_count(f, 2, 0.1, 0.1), 2);
  }
  // Exactly 8 after one iteration counts as escaped: z1 = -x with x^2 = 8 is not
  // representable, but A2 + B2 = 4 + 4 is (x = 2, y = 2).
  EXPECT_EQ(escape_count(1, 10, 2, 2), 1);
  // Just below 8 after one step does not escape yet.
  EXPECT_GT(escape_count(1, 10, 2, std::nextafter(2.0, 0.0)), 1);
}

TEST(Formulas, EachFormulaFollowsItsOwnMap) {
  // One step by hand from z = 0: z1 = -c for formulas 1, 3, 4; formula 2 gives
  // A = -x^2, B = -y^2. Points chosen so that the first step escapes only for formula 2.
  const double x = 1.5, y = 1.2;  // |c|^2 = 3.69; x^4 + y^4 = 7.1361
  EXPECT_GT(escape_count(1, 2, x, y), 1);
  EXPECT_GT(escape_count(2, 2, x, y), 1);
  // Second step of formula 1 from z1 = (-1.5, -1.2): A = 2.25 - 1.44 - 1.5 = -0.69,
  // B = 3.6 - 1.2 = 2.4, |z2|^2 = 6.2361 < 8; third step escapes.
  EXPECT_EQ(escape_count(1, 32, x, y), 3);
  // Formula 3 (z^4 - c) from z1 = (-1.5, -1.2): |z1|^4 = 13.6 so it escapes at 2.
  EXPECT_EQ(escape_count(3, 32, x, y), 2);
  // Formula 4 (-z^3 - c): |z1|^3 = 7.09 and |z2|^2 is far above 8.
  EXPECT_EQ(escape_count(4, 32, x, y), 2);
  // Formula 2: z1 = (-2.25, -1.44), |z1|^2 = 7.1361 < 8; z2 = (5.0625 - 2.0736 - 2.25,
  // 5 * 2.25 * 1.44 - 1.44) far out.
  EXPECT_EQ(escape_count(2, 32, x, y), 2);
}

TEST(Formulas, GridOfTheStartWindow) {
  const Window start{-0.7, 1.2, 2.3, -1.2};
  const Grid g = pixel_grid(start, 640, 350, 0);
  EXPECT_EQ(g.x0, -0.7);
  EXPECT_EQ(g.dx, (2.3 - -0.7) / 639);
  EXPECT_EQ(g.dy, (1.2 - -1.2) / 349);
  EXPECT_EQ(g.y, -1.2 + (1.2 - -1.2));
  const Grid r = pixel_grid(start, 640, 350, 100);
  EXPECT_EQ(r.y, g.y - 100 * g.dy);
  const Grid p = pixel_grid(start, 64, 35, 0);
  EXPECT_EQ(p.dx, 3.0 / 63);
  EXPECT_EQ(p.dy, 2.4 / 34);
}

TEST(Formulas, AspectCorrectionKeepsAreaAndCentre) {
  WindowGuard guard;
  pic.left = 0, pic.right = 4, pic.down = 0, pic.up = 1;
  window_aspect_correction();
  EXPECT_NEAR(pic.right - pic.left, std::sqrt(5.0), 1e-12);
  EXPECT_NEAR(pic.up - pic.down, 4 / std::sqrt(5.0), 1e-12);
  EXPECT_NEAR((pic.left + pic.right) / 2, 2, 1e-12);
  EXPECT_NEAR((pic.down + pic.up) / 2, 0.5, 1e-12);
  EXPECT_NEAR(pic.left, 0.8820, 1e-4);
  EXPECT_NEAR(pic.up, 1.3944, 1e-4);
  const PictureState once = pic;
  window_aspect_correction();
  EXPECT_NEAR(pic.left, once.left, 1e-12);
  EXPECT_NEAR(pic.right, once.right, 1e-12);
  EXPECT_NEAR(pic.down, once.down, 1e-12);
  EXPECT_NEAR(pic.up, once.up, 1e-12);
}

TEST(Formulas, AspectCorrectionLeavesTheStartWindow) {
  WindowGuard guard;
  window_aspect_correction();
  EXPECT_NEAR(pic.left, -0.7, 1e-12);
  EXPECT_NEAR(pic.right, 2.3, 1e-12);
  EXPECT_NEAR(pic.down, -1.2, 1e-12);
  EXPECT_NEAR(pic.up, 1.2, 1e-12);
}

}  // namespace
}  // namespace painter
