#include "painter/zoom.h"

namespace painter {

Window zoom_window(const Window& old, int x, int y, int w, int h) {
  // The near edges use the divisors of the pixel grid (639, 349); the far edges divide
  // by 640 and 350 and take the column and row just past the rectangle.
  Window n;
  n.left = ((old.right - old.left) / 639) * x + old.left;
  n.up = ((old.down - old.up) / 349) * y + old.up;
  n.right = ((old.right - old.left) / 640) * (x + w) + old.left;
  n.down = ((old.down - old.up) / 350) * (y + h) + old.up;
  return n;
}

}  // namespace painter
