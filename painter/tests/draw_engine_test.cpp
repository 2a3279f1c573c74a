// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The fast engine against the reference escape count, pixel by pixel: every formula, the
// full and the preview grid, deep and shallow depths, windows of points that escape and
// of points that never do (whose orbits the engine ends early once they repeat), passes
// starting at any row, refine masks, one worker thread and many.
#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <random>

#include "painter/engine.h"
#include "painter/formulas.h"

namespace painter {
namespace {

constexpr Window kStart{-0.7, 1.2, 2.3, -1.2};
constexpr Window kZoom{0.6521, 0.1203, 0.95, -0.1165};
constexpr Window kSeahorse{-0.30, 0.05, -0.26, 0.02};  // near the cusp, where counts vary
constexpr Window kWide{-10, 10, 10, -10};
// Almost every point inside the set of each formula: orbits that fall into exact cycles.
constexpr Window kInside{0.0, 0.3, 0.5, -0.3};

struct Case {
  const char* name;
  Window window;
  int formula, depth;
  int w, h, first, rows;
  bool masked;  // a random mask of pixels to compute, as a refine pass has
};

// The reference pass: x starts at Left for each row and adds dx per column, y starts at
// the grid's first row and subtracts dy per row.
std::vector<int32_t> reference(const Case& c, const std::vector<uint8_t>& mask) {
  const Grid g = pixel_grid(c.window, c.w, c.h, c.first);
  std::vector<int32_t> out;
  double y = g.y;
  for (int i = 0; i < c.rows; ++i) {
    double x = g.x0;
    for (int j = 0; j < c.w; ++j) {
      const bool wanted = mask.empty() || mask[i * c.w + j];
      out.push_back(wanted ? escape_count(c.formula, c.depth, x, y) : -1);
      x = x + g.dx;
    }
    y = y - g.dy;
  }
  return out;
}

std::vector<int32_t> fast(const Case& c, const std::vector<uint8_t>& mask) {
  const Grid g = pixel_grid(c.window, c.w, c.h, c.first);
  engine::begin_pass(c.formula, c.depth, engine::grid_columns(g, c.w),
                     engine::grid_rows(g, c.rows), mask);
  std::vector<int32_t> out;
  for (int i = 0; i < c.rows; ++i) {
    auto row = engine::pass_row(i);
    out.insert(out.end(), row.begin(), row.end());
  }
  engine::end_pass();
  return out;
}

std::vector<Case> cases() {
  std::vector<Case> t;
  for (int f = 1; f <= 4; ++f) {
    t.push_back({"start", kStart, f, 100, 640, 350, 0, 350, false});
    t.push_back({"start 1000", kStart, f, 1000, 640, 350, 150, 20, false});
    t.push_back({"zoom 32767", kZoom, f, 32767, 640, 350, 171, 2, false});
    t.push_back({"zoom 1000", kZoom, f, 1000, 640, 350, 40, 12, false});
    t.push_back({"start 32767", kStart, f, 32767, 640, 350, 160, 2, false});
    t.push_back({"inside 1000", kInside, f, 1000, 640, 350, 0, 20, false});
    t.push_back({"inside 32767", kInside, f, 32767, 640, 350, 100, 2, false});
    t.push_back({"inside refine 32767", kInside, f, 32767, 640, 350, 200, 3, true});
    for (int d : {31, 32, 33, 48, 64, 65, 104, 105, 129})
      t.push_back({"inside shallow", kInside, f, d, 640, 350, 170, 2, d == 48});
    t.push_back({"cusp 5000", kSeahorse, f, 5000, 640, 350, 0, 12, false});
    t.push_back({"preview", kStart, f, 32, 64, 35, 0, 35, false});
    t.push_back({"refine 100", kStart, f, 200, 640, 350, 100, 250, true});
    t.push_back({"refine 349", kZoom, f, 300, 640, 350, 349, 1, true});
    t.push_back({"wide", kWide, f, 50, 640, 350, 0, 20, false});
    // Rows of a larger picture than the screen, from its middle.
    t.push_back({"2500 x 1400", kStart, f, 1000, 2500, 1400, 690, 3, false});
    t.push_back({"2500 x 1400 refine", kZoom, f, 2000, 2500, 1400, 700, 2, true});
    for (int d : {0, 1, 2, 3, 40, 41})
      t.push_back({"shallow", kStart, f, d, 640, 350, 7, 5, d == 2});
  }
  return t;
}

void check_all_cases() {
  std::mt19937 rng(1234);
  for (const Case& c : cases()) {
    SCOPED_TRACE(::testing::Message() << c.name << " formula " << c.formula << " depth "
                                      << c.depth << " first " << c.first);
    std::vector<uint8_t> mask;
    if (c.masked) {
      mask.resize(static_cast<std::size_t>(c.w) * c.rows);
      for (auto& m : mask) m = rng() % 3 == 0;
    }
    const auto want = reference(c, mask);
    // Every instruction set of this processor on one thread, the widest on all.
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& k : engine::kernels()) runs.emplace_back(k, 1);
    runs.emplace_back(engine::kernels().front(), 0);
    for (const auto& [kernel, threads] : runs) {
      SCOPED_TRACE(kernel + (threads == 1 ? " on one thread" : " on all threads"));
      ASSERT_TRUE(engine::use_kernel(kernel));
      engine::set_threads(threads);
      const auto got = fast(c, mask);
      ASSERT_EQ(got.size(), want.size());
      std::size_t wrong = 0, first_wrong = 0;
      for (std::size_t p = 0; p < want.size(); ++p)
        if (got[p] != want[p] && wrong++ == 0) first_wrong = p;
      EXPECT_EQ(wrong, 0u) << "first at row " << first_wrong / c.w << " column "
                           << first_wrong % c.w << ": " << got[first_wrong]
                           << " instead of " << want[first_wrong];
    }
  }
  engine::set_threads(0);
}

TEST(Engine, EqualsTheReferenceOnOneThreadAndOnAll) { check_all_cases(); }

// Rows of single points whose orbits are known: z stays 0 (x = y = 0), z alternates
// between -1 and 0 (x = 1), orbits that settle on a fixed point or a cycle after a few
// or many iterations, points that escape late, and points that are not numbers at all.
// Every depth up to past the first few keeps of a state, and deep ones.
TEST(Engine, PointsInExactCyclesCountTheDepthAtEveryDepth) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> xs = {0, 1, 0.1, 0.2, 0.25, 0.26, 0.75, 0.7501, -0.3, 1.3107, nan, inf, -inf, 2.1};
  const std::vector<double> ys = {0, 0.05, 0.35, -0.6, nan, inf};
  std::vector<int> depths;
  for (int d = 1; d <= 300; ++d) depths.push_back(d);
  for (int d : {1000, 4097, 32767}) depths.push_back(d);
  std::vector<int32_t> counts(xs.size());
  for (const auto& kernel : engine::kernels()) {
    ASSERT_TRUE(engine::use_kernel(kernel));
    for (int f = 1; f <= 4; ++f)
      for (double y : ys)
        for (int d : depths) {
          engine::count_row(f, d, xs, y, {}, counts);
          for (std::size_t j = 0; j < xs.size(); ++j)
            ASSERT_EQ(counts[j], escape_count(f, d, xs[j], y))
                << kernel << " formula " << f << " depth " << d << " at " << xs[j] << ", " << y;
        }
  }
  ASSERT_TRUE(engine::use_kernel(engine::kernels().front()));
}

// Formula 2 orbits in which A comes back to the very bits it had at an earlier step while
// B does not: they go on and escape late. Alone in a row, each point has a lane of its own.
TEST(Engine, AStateRepeatsOnlyWhenBothHalvesDo) {
  struct Point {
    double x, y;
    int count;
  };
  const Point points[] = {{-0.49159718802826458, -5.381957680139493e-05, 2838},
                          {0.49095159548036227, -2.48802154172445e-05, 4922}};
  int32_t count = 0;
  for (const auto& kernel : engine::kernels()) {
    ASSERT_TRUE(engine::use_kernel(kernel));
    for (const Point& p : points) {
      ASSERT_EQ(escape_count(2, 32767, p.x, p.y), p.count);
      engine::count_row(2, 32767, std::span<const double>(&p.x, 1), p.y, {},
                        std::span<int32_t>(&count, 1));
      EXPECT_EQ(count, p.count) << kernel << " at " << p.x << ", " << p.y;
    }
  }
  ASSERT_TRUE(engine::use_kernel(engine::kernels().front()));
}

// Inside the set the engine stops early: the counts are the plain loop's, the iterations
// far fewer. Outside it makes at least those of the plain loop.
TEST(Engine, IterationsMadeInsideTheSetAreFarFewer) {
  const Grid g = pixel_grid(kInside, 640, 350, 0);
  const auto xs = engine::grid_columns(g, 640);
  const auto ys = engine::grid_rows(g, 350);
  std::vector<int32_t> counts(640);
  for (const auto& kernel : engine::kernels()) {
    SCOPED_TRACE(kernel);
    ASSERT_TRUE(engine::use_kernel(kernel));
    const long long made = engine::count_row(1, 32767, xs, ys[175], {}, counts);
    long long plain = 0;
    for (int32_t k : counts) plain += k;
    EXPECT_EQ(plain, 640LL * 32767);  // the whole row is inside
    EXPECT_LT(made, plain / 100);
    // Points around the centres of the bulbs whose orbits end in cycles of 2, 3 and 4
    // steps: a cycle whose length shares a factor with the spacing of the tests is found.
    struct Bulb {
      int period;
      double x, y;
    };
    for (const Bulb bulb : {Bulb{2, 1.0, 0.0}, Bulb{3, 0.1226, -0.7449}, Bulb{4, 1.3107, 0.0}}) {
      SCOPED_TRACE(bulb.period);
      std::vector<double> near(64);
      for (int j = 0; j < 64; ++j) near[j] = bulb.x + (j - 32) * 1e-4;
      std::vector<int32_t> bulb_counts(64);
      const long long bulb_made = engine::count_row(1, 32767, near, bulb.y, {}, bulb_counts);
      EXPECT_EQ(std::count(bulb_counts.begin(), bulb_counts.end(), 32767), 64);
      EXPECT_LT(bulb_made, 64LL * 32767 / 100);
    }
    const Grid w = pixel_grid(kWide, 640, 350, 0);
    const long long outside =
        engine::count_row(1, 50, engine::grid_columns(w, 640), w.y, {}, counts);
    plain = 0;
    for (int32_t k : counts) plain += k;
    EXPECT_GE(outside, plain);
  }
  ASSERT_TRUE(engine::use_kernel(engine::kernels().front()));
}

TEST(Engine, GridCoordinatesAreTheRepeatedSums) {
  const Grid g = pixel_grid(kStart, 640, 350, 0);
  const auto xs = engine::grid_columns(g, 640);
  const auto ys = engine::grid_rows(g, 350);
  double x = -0.7, y = g.y;
  for (int j = 0; j < 640; ++j, x = x + g.dx) ASSERT_EQ(xs[j], x);
  for (int i = 0; i < 350; ++i, y = y - g.dy) ASSERT_EQ(ys[i], y);
  // The last column is not exactly Right: the sums round, and the picture keeps that.
  EXPECT_NEAR(xs[639], 2.3, 1e-12);
  EXPECT_NEAR(ys[349], -1.2, 1e-12);
}

TEST(Engine, APassEndedEarlyLeavesTheNextOneIntact) {
  Case c{"zoom", kZoom, 1, 32767, 640, 350, 0, 350, false};
  const Grid g = pixel_grid(kZoom, 640, 350, 0);
  for (int round = 0; round < 3; ++round) {
    engine::begin_pass(1, 32767, engine::grid_columns(g, 640), engine::grid_rows(g, 350));
    engine::pass_row(0);
    engine::end_pass();
  }
  c.first = 200, c.rows = 2;
  EXPECT_EQ(fast(c, {}), reference(c, {}));
  // Asking for a row of no pass gives nothing rather than waiting for ever.
  EXPECT_TRUE(engine::pass_row(0).empty());
}

}  // namespace
}  // namespace painter
