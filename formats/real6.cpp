// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "formats/real6.h"

#include <cmath>
#include <cstring>

namespace formats {

Real6 to_real6(double value) {
  Real6 r{};
  if (std::isnan(value) || value == 0) return r;
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  uint64_t fraction = 0;  // 39 bits
  int exponent;           // biased
  if (std::isinf(magnitude)) {
    exponent = 255;
    fraction = (uint64_t(1) << 39) - 1;
  } else {
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    int e = int(bits >> 52);
    uint64_t f = bits & ((uint64_t(1) << 52) - 1);
    if (e == 0) {  // subnormal double: far below the format's range
      return r;
    }
    exponent = e - 1023 + 129;
    // 52 fraction bits to 39, to nearest, ties to even.
    uint64_t kept = f >> 13, dropped = f & 0x1FFF;
    if (dropped > 0x1000 || (dropped == 0x1000 && (kept & 1))) ++kept;
    if (kept >> 39) {  // rounded up to the next power of two
      kept = 0;
      ++exponent;
    }
    fraction = kept;
    if (exponent > 255) {
      exponent = 255;
      fraction = (uint64_t(1) << 39) - 1;
    } else if (exponent < 1) {
      // Below 2^-128: the nearest value is 0 except just under the smallest value.
      if (exponent == 0 && fraction != 0) {
        exponent = 1;
        fraction = 0;
      } else {
        return r;
      }
    }
  }
  r[0] = uint8_t(exponent);
  for (int i = 1; i <= 4; ++i) r[i] = uint8_t(fraction >> (8 * (i - 1)));
  r[5] = uint8_t((fraction >> 32) & 0x7F) | (negative ? 0x80 : 0);
  return r;
}

double from_real6(std::span<const uint8_t, 6> b) {
  if (b[0] == 0) return 0.0;
  uint64_t fraction = uint64_t(b[5] & 0x7F) << 32;
  for (int i = 1; i <= 4; ++i) fraction |= uint64_t(b[i]) << (8 * (i - 1));
  double v = std::ldexp(double((uint64_t(1) << 39) | fraction), int(b[0]) - 129 - 39);
  return (b[5] & 0x80) ? -v : v;
}

}  // namespace formats
