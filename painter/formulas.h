// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The four formulas, the pixel grid over a window, the escape count, the colour of a
// count, and the window aspect correction. These are the straightforward reference
// routines: x and y are carried by repeated additions, operations in the written order.
#pragma once
#include <cstdint>

namespace painter {

// A region of the complex plane: Left and Right along the real axis, Down and Up along
// the imaginary axis.
struct Window {
  double left, up, right, down;
};

// The window of the picture state.
Window picture_window();

struct Grid {
  double dx, dy;  // steps between columns and rows
  double x0;      // x of column 0 (Left)
  double y;       // y of the first row
};

// Grid of w columns and h rows over the window, starting at row first_row.
Grid pixel_grid(const Window& window, int w, int h, int first_row);

// A point has escaped once A2 + B2 reaches this.
constexpr double kEscapeSquare = 8.0;

// One iteration of formula F on the state A, B, A2, B2 of the point (x, y): the new A
// and B from the old A, B, A2 and B2, operations in the order the formulas are written,
// then the new squares. xx and yy are x * x and y * y, which formula 2 subtracts instead
// of the point. T is double for the reference escape count and a vector of doubles, one
// point per lane, for the engine; both must give the same bits.
template <int F, class T>
[[gnu::always_inline]] inline void formula_step(T& a, T& b, T& a2, T& b2, const T& x,
                                                const T& y, const T& xx, const T& yy) {
  T na, nb;
  if constexpr (F == 2) {
    nb = ((5.0 * a) * b) - yy;
    na = (a2 - b2) - xx;
  } else if constexpr (F == 3) {
    nb = ((((4.0 * a2) * a) * b) - (((4.0 * a) * b2) * b)) - y;
    na = (((a2 * a2) - ((6.0 * a2) * b2)) + (b2 * b2)) - x;
  } else if constexpr (F == 4) {
    nb = ((b2 * b) - ((3.0 * b) * a2)) - y;
    na = (((3.0 * b2) * a) - (a2 * a)) - x;
  } else {
    static_assert(F == 1, "the formulas are 1 to 4");
    nb = ((2.0 * a) * b) - y;
    na = (a2 - b2) - x;
  }
  a = na;
  b = nb;
  a2 = a * a;
  b2 = b * b;
}

// Escape count of (x, y) with the formula and depth of the picture state: 1 .. depth-1
// when the point escapes, depth when it does not.
int escape_count(double x, double y);
int escape_count(int formula, int depth, double x, double y);
// Palette entry of an escaped point's count: k mod 15 + 1.
inline int colour_of(int k) { return k % 15 + 1; }
// Makes the window's width-to-height ratio 1.25, keeping its area and centre.
void window_aspect_correction();

}  // namespace painter
