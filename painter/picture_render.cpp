#include "painter/picture_render.h"

#include <algorithm>

#include "painter/engine.h"
#include "painter/formulas.h"

namespace painter {

namespace {

// Points counted in one band: the counts of a band (4 bytes a point) are all the memory a
// render needs besides one row of the file, at any size.
constexpr std::size_t kBandPoints = std::size_t(1) << 21;

}  // namespace

std::array<uint32_t, 16> picture_colours(const gfx::Palette& palette) {
  gfx::InitGraph();
  gfx::Palette all = palette;
  all.size = 16;
  gfx::SetAllPalette(all);
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  std::array<uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[i] = gfx::EgaToRgb(codes[i]);
  return colours;
}

std::vector<uint8_t> picture_pixels(const formats::Strips& strips) {
  gfx::InitGraph();
  formats::put_strips(strips);
  const uint8_t* page = gfx::PagePixels(0);
  return std::vector<uint8_t>(page, page + gfx::kWidth * gfx::kHeight);
}

bool render_rows(const formats::Parameters& window, int formula, int width, int height,
                 const RowSink& sink) {
  if (width < kLeastRenderSide || height < kLeastRenderSide) return false;
  const Grid g = pixel_grid({window.left, window.up, window.right, window.down}, width, height, 0);
  const std::vector<double> xs = engine::grid_columns(g, width);
  const std::vector<double> ys = engine::grid_rows(g, height);
  const int depth = window.depth;
  const int band = static_cast<int>(std::clamp<std::size_t>(kBandPoints / width, 1, height));
  std::vector<uint8_t> entries(width);
  for (int first = 0; first < height; first += band) {
    const int rows = std::min(band, height - first);
    engine::begin_pass(formula, depth, xs,
                       std::vector<double>(ys.begin() + first, ys.begin() + first + rows));
    for (int r = 0; r < rows; ++r) {
      const std::span<const int32_t> counts = engine::pass_row(r);
      for (int j = 0; j < width; ++j) {
        const int k = counts[j];
        entries[j] = static_cast<uint8_t>(k >= 0 && k < depth ? colour_of(k) : 0);
      }
      if (!sink(first + r, entries)) {
        engine::end_pass();
        return false;
      }
    }
    engine::end_pass();
  }
  return true;
}

}  // namespace painter
