// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The reference arithmetic of the painter: every value is a double, every operation is
// done in the order the formulas are written, and the build forbids contraction into
// fused multiply-adds, so that a faster engine can reproduce these results bit for bit.
#include "painter/formulas.h"

#include <cmath>

#include "painter/state.h"

namespace painter {

Window picture_window() { return {pic.left, pic.up, pic.right, pic.down}; }

Grid pixel_grid(const Window& window, int w, int h, int first_row) {
  const double span_x = window.right - window.left;
  const double span_y = window.up - window.down;
  Grid g{};
  g.dx = span_x / (w - 1);
  g.dy = span_y / (h - 1);
  g.x0 = window.left;
  // Row 0 lies at Down + (Up - Down), not at Up: the sum is rounded like the original.
  const double top = window.down + span_y;
  g.y = top - first_row * g.dy;
  return g;
}

int escape_count(double x, double y) { return escape_count(pic.formula, pic.depth, x, y); }

namespace {

template <int F>
int escape_count_of(int depth, double x, double y) {
  double a = 0, b = 0, a2 = 0, b2 = 0;
  const double xx = x * x, yy = y * y;
  for (int k = 0;; ++k) {
    if (k >= depth) return depth;
    if (a2 + b2 >= kEscapeSquare) return k;
    formula_step<F>(a, b, a2, b2, x, y, xx, yy);
  }
}

}  // namespace

int escape_count(int formula, int depth, double x, double y) {
  switch (formula) {
    case 2: return escape_count_of<2>(depth, x, y);
    case 3: return escape_count_of<3>(depth, x, y);
    case 4: return escape_count_of<4>(depth, x, y);
    default: return escape_count_of<1>(depth, x, y);
  }
}

void window_aspect_correction() {
  double w = std::fabs(pic.left - pic.right);
  double h = std::fabs(pic.down - pic.up);
  const double a = w * h;
  const double nw = std::sqrt(a) * std::sqrt(1.25);
  const double nh = std::sqrt(a) / std::sqrt(1.25);
  w = std::fabs(pic.left - pic.right);
  h = std::fabs(pic.down - pic.up);
  pic.left = pic.left - (nw - w) / 2;
  pic.right = pic.right + (nw - w) / 2;
  pic.down = pic.down - (nh - h) / 2;
  pic.up = pic.up + (nh - h) / 2;
}

}  // namespace painter
