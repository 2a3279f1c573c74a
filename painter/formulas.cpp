// The reference arithmetic of the painter: every value is a double, every operation is
// done in the order the formulas are written, and the build forbids contraction into
// fused multiply-adds, so that a faster engine can reproduce these results bit for bit.
#include "painter/formulas.h"

#include <cmath>

#include "painter/state.h"

namespace painter {

Grid pixel_grid(int w, int h, int first_row) {
  const double span_x = pic.right - pic.left;
  const double span_y = pic.up - pic.down;
  Grid g{};
  g.dx = span_x / (w - 1);
  g.dy = span_y / (h - 1);
  g.x0 = pic.left;
  // Row 0 lies at Down + (Up - Down), not at Up: the sum is rounded like the original.
  const double top = pic.down + span_y;
  g.y = top - first_row * g.dy;
  return g;
}

int escape_count(double x, double y) { return escape_count(pic.formula, pic.depth, x, y); }

int escape_count(int formula, int depth, double x, double y) {
  double a = 0, b = 0, a2 = 0, b2 = 0;
  int k = 0;
  // Each formula forms the new A and B from the old A, B, A2 and B2.
  for (;;) {
    if (k >= depth) return depth;
    if (a2 + b2 >= 8) return k;
    double na, nb;
    switch (formula) {
      case 2:
        nb = ((5 * a) * b) - (y * y);
        na = (a2 - b2) - (x * x);
        break;
      case 3:
        nb = ((((4 * a2) * a) * b) - (((4 * a) * b2) * b)) - y;
        na = (((a2 * a2) - ((6 * a2) * b2)) + (b2 * b2)) - x;
        break;
      case 4:
        nb = ((b2 * b) - ((3 * b) * a2)) - y;
        na = (((3 * b2) * a) - (a2 * a)) - x;
        break;
      default:
        nb = ((2 * a) * b) - y;
        na = (a2 - b2) - x;
        break;
    }
    a = na;
    b = nb;
    a2 = a * a;
    b2 = b * b;
    ++k;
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
