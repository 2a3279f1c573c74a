// PNG files in the browser build, which has no libpng: the page saves the screen as a
// PNG from its canvas, and the script display's screenshots cannot be written there.
#include "platform/png.h"

namespace png {

std::string write_rgb(const std::string&, int, int, std::span<const uint8_t>) {
  return "PNG files are not written in the browser";
}

std::string read_rgb(const std::string&, int&, int&, std::vector<uint8_t>&) {
  return "PNG files are not read in the browser";
}

}  // namespace png
