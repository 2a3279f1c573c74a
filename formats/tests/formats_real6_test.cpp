// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

#include "formats/real6.h"

namespace {

using formats::Real6;

// Straightforward rounding to 40 significant bits, in the current (to nearest, ties to
// even) rounding mode.
double reference_round(double x) {
  int e;
  double m = std::frexp(x, &e);
  return std::ldexp(std::nearbyint(std::ldexp(m, 40)), e - 40);
}

TEST(Real6, StoredExamples) {
  struct {
    double value;
    Real6 bytes;
  } cases[] = {
      {-0.7, {0x80, 0x33, 0x33, 0x33, 0x33, 0xB3}},
      {2.3, {0x82, 0x33, 0x33, 0x33, 0x33, 0x13}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {1.5, {0x81, 0, 0, 0, 0, 0x40}},
      {0.0, {0, 0, 0, 0, 0, 0}},
      {-0.0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formats::to_real6(c.value), c.bytes) << c.value;
    EXPECT_EQ(formats::from_real6(c.bytes), reference_round(c.value)) << c.value;
  }
}

TEST(Real6, ExponentZeroIsZero) {
  Real6 junk = {0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF};
  EXPECT_EQ(formats::from_real6(junk), 0.0);
}

TEST(Real6, RoundsToNearestTiesToEven) {
  const double ulp = std::ldexp(1.0, -39);  // one unit of the fraction for 1 <= x < 2
  // Exactly half a unit above 1: ties go to the even fraction (down here) ...
  EXPECT_EQ(formats::to_real6(1 + ulp / 2), (Real6{0x81, 0, 0, 0, 0, 0}));
  // ... and above 1 + ulp (odd fraction) up to 1 + 2 ulp.
  EXPECT_EQ(formats::to_real6(1 + ulp + ulp / 2), (Real6{0x81, 2, 0, 0, 0, 0}));
  // A little more than half rounds up.
  EXPECT_EQ(formats::to_real6(1 + ulp / 2 + ulp / 8), (Real6{0x81, 1, 0, 0, 0, 0}));
  // Rounding up from just below 2 carries into the exponent.
  EXPECT_EQ(formats::to_real6(2 - ulp / 4), (Real6{0x82, 0, 0, 0, 0, 0}));
}

TEST(Real6, AgreesWithReferenceRounding) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-120, 120);
  for (int i = 0; i < 100000; ++i) {
    double x = std::ldexp(mantissa(rng), exponent(rng));
    if (std::fabs(x) < std::ldexp(1.0, -127)) continue;  // the ends are tested below
    Real6 r = formats::to_real6(x);
    ASSERT_EQ(formats::from_real6(r), reference_round(x)) << x;
    ASSERT_EQ(formats::to_real6(formats::from_real6(r)), r) << x;
  }
}

TEST(Real6, BeyondTheRange) {
  const Real6 largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  const Real6 most_negative = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(formats::to_real6(1e300), largest);
  EXPECT_EQ(formats::to_real6(HUGE_VAL), largest);
  EXPECT_EQ(formats::to_real6(-1e300), most_negative);
  EXPECT_EQ(formats::to_real6(-HUGE_VAL), most_negative);
  EXPECT_EQ(formats::to_real6(std::ldexp(1.0, 126)), (Real6{0xFF, 0, 0, 0, 0, 0}));
  EXPECT_EQ(formats::to_real6(std::ldexp(1.0, 127)), largest);
  // The smallest value is 2^-128; below half of it lies 0.
  EXPECT_EQ(formats::to_real6(std::ldexp(1.0, -128)), (Real6{0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(formats::to_real6(std::ldexp(1.5, -129)), (Real6{0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(formats::to_real6(std::ldexp(1.0, -130)), (Real6{}));
  EXPECT_EQ(formats::to_real6(1e-300), (Real6{}));
  EXPECT_EQ(formats::to_real6(5e-324), (Real6{}));
  EXPECT_EQ(formats::to_real6(std::nan("")), (Real6{}));
  EXPECT_EQ(formats::from_real6(largest), std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
}

}  // namespace
