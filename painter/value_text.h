// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Text and number rules of the setup screen: how a window value is written, how a typed
// number is read, and the limits put on typed and computed values.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace painter {

// Ten characters: sign, one integer digit, point, seven decimals ("-0.7000000").
std::string value_text(double v);
// A typed number: optional sign, digits, at most one point with digits after it; at least
// one digit or the point ("." alone is 0). False for anything else.
bool parse_number(std::string_view text, double& value);
// The nearest value that the 6-byte real of the painter's files holds.
double painter_real(double v);
// A window value kept inside (-10, 10): the 6-byte reals nearest -9.9999999 and
// 9.9999999 at the edges.
double bound_window_value(double v);
// |v| at most limit, rounded to the nearest integer, halves away from zero.
int16_t rounded_limit(double v, int16_t limit);

}  // namespace painter
