// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/real6.h"

namespace painter {

namespace {

// A digit product that ends this close to ...99999999999 is a decimal that the binary
// value holds just below its written form (-0.7 is kept as -0.69999999999982): it is
// taken as the next integer.
double corrected(double v) {
  double whole;
  const double frac = std::modf(v, &whole);
  return std::fabs(frac - 0.99999999999) < 1e-8 ? std::round(v) : v;
}

double next_decimal(double v) {
  double whole;
  return corrected(std::modf(v, &whole) * 10.0);
}

std::string largest_text(char sign) {
  std::string text = "+9.9999999";
  text[0] = sign;
  return text;
}

}  // namespace

std::string value_text(double v) {
  std::string text(10, '0');
  text[0] = v < 0 ? '-' : '+';
  v = std::fabs(v);
  if (!std::isfinite(v)) return largest_text(text[0]);
  // Formatted as a double: a value from a parameter file may be far beyond any integer
  // type.
  char whole[320];
  std::snprintf(whole, sizeof whole, "%.0f", std::trunc(v));
  text[2] = '.';

  // digits[0] is the integer digit, digits[1..7] the decimals. The correction can make
  // a decimal 10; that carries into the digit before it, so 1.99999999999 reads +2.0000000.
  int digits[8];
  digits[0] = whole[0] - '0';
  for (int i = 1; i <= 6; ++i) {
    v = next_decimal(v);
    digits[i] = static_cast<int>(std::trunc(v));
  }
  v = next_decimal(v);
  // The last decimal is rounded, but never up from 9.
  digits[7] = static_cast<int>(std::trunc(v)) == 9 ? 9 : static_cast<int>(std::round(v));
  for (int i = 7; i > 0; --i) {
    if (digits[i] >= 10) {
      digits[i] -= 10;
      ++digits[i - 1];
    }
  }
  // A carry out of the integer digit 9 would need two places; the text keeps its ten
  // characters and shows the largest value it can.
  if (digits[0] >= 10) return largest_text(text[0]);
  text[1] = static_cast<char>('0' + digits[0]);
  for (int i = 1; i <= 7; ++i) text[2 + i] = static_cast<char>('0' + digits[i]);
  return text;
}

bool parse_number(std::string_view text, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string normal;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') normal += text[i++], ++digits;
  bool point = false;
  if (i < text.size() && text[i] == '.') {
    point = true;
    ++i;
    if (normal.empty()) normal += '0';
    normal += '.';
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') normal += text[i++], ++digits;
  }
  if (i != text.size() || (digits == 0 && !point)) return false;
  if (digits == 0) normal.assign(1, '0');
  if (normal.back() == '.') normal += '0';
  double parsed = 0;
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library reads no reals with from_chars; strtod reads this
  // normal form alike (the programs keep the "C" locale).
  char* end = nullptr;
  parsed = std::strtod(normal.c_str(), &end);
  if (end != normal.data() + normal.size()) return false;
#else
  const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), parsed);
  if (error != std::errc() || end != normal.data() + normal.size()) return false;
#endif
  value = negative ? -parsed : parsed;
  return true;
}

double painter_real(double v) { return formats::from_real6(formats::to_real6(v)); }

double bound_window_value(double v) {
  if (v <= -10) return painter_real(-9.9999999);
  if (v >= 10) return painter_real(9.9999999);
  return v;
}

int16_t rounded_limit(double v, int16_t limit) {
  double a = std::fabs(v);
  if (!(a <= limit)) a = limit;  // NaN too
  return static_cast<int16_t>(std::round(a));
}

}  // namespace painter
