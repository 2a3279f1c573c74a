// The four formulas, the pixel grid over the window, the escape count, the colour of a
// count, and the window aspect correction. These are the straightforward reference
// routines: x and y are carried by repeated additions, operations in the written order.
#pragma once
#include <cstdint>

namespace painter {

struct Grid {
  double dx, dy;  // steps between columns and rows
  double x0;      // x of column 0 (Left)
  double y;       // y of the first row
};

// Grid of w columns and h rows over the window of the picture state, starting at row
// first_row.
Grid pixel_grid(int w, int h, int first_row);
// Escape count of (x, y) with the formula and depth of the picture state: 1 .. depth-1
// when the point escapes, depth when it does not.
int escape_count(double x, double y);
int escape_count(int formula, int depth, double x, double y);
// Palette entry of an escaped point's count: k mod 15 + 1.
inline int colour_of(int k) { return k % 15 + 1; }
// Makes the window's width-to-height ratio 1.25, keeping its area and centre.
void window_aspect_correction();

}  // namespace painter
