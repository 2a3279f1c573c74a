// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's 6-byte real as stored in parameter files: byte 0 the exponent with a
// bias of 129 (0 means the value 0 whatever the other bytes hold), bytes 1 to 5 the
// 39-bit fraction least significant byte first, its top 7 bits in bits 0 to 6 of
// byte 5, and the sign in bit 7 of byte 5. The value is
// (-1)^sign x (1 + fraction / 2^39) x 2^(exponent - 129).
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace formats {

using Real6 = std::array<uint8_t, 6>;

// Rounded to the nearest 6-byte real (ties to even). Magnitudes too small for the
// format (below 2^-128) become 0, too large ones (and infinities) the largest value of
// that sign; NaN becomes 0.
Real6 to_real6(double value);
// Exact: every 6-byte real is a double.
double from_real6(std::span<const uint8_t, 6> bytes);

}  // namespace formats
