#include "painter/picture_render.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void colour_row(std::span<const int32_t> counts, int depth, std::span<uint8_t> entries) {
  std::size_t j = 0;
  const std::size_t n = std::min(counts.size(), entries.size());
#if defined(__SSE2__)
  // Sixteen counts at a time in 16-bit lanes: a count fits (0 to 32767 once narrowed
  // with saturation, so that none out of range comes into it), and so does k / 15, which
  // is (k * 34953) >> 19 exactly for every k below 2^16.
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), fifteen = _mm_set1_epi16(15);
  const __m128i fifteenth = _mm_set1_epi16(static_cast<short>(34953));
  const __m128i limit = _mm_set1_epi16(static_cast<short>(std::clamp(depth, -32768, 32767)));
  auto entries_of = [&](__m128i k) {
    const __m128i escaped = _mm_andnot_si128(_mm_cmplt_epi16(k, zero), _mm_cmplt_epi16(k, limit));
    const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(k, fifteenth), 3);
    return _mm_and_si128(escaped, _mm_add_epi16(_mm_sub_epi16(k, _mm_mullo_epi16(q, fifteen)), one));
  };
  auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts.data() + at)); };
  for (; j + 16 <= n; j += 16) {
    const __m128i low = entries_of(_mm_packs_epi32(load(j), load(j + 4)));
    const __m128i high = entries_of(_mm_packs_epi32(load(j + 8), load(j + 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entries.data() + j), _mm_packus_epi16(low, high));
  }
#endif
  for (; j < n; ++j) {
    const int k = counts[j];
    entries[j] = static_cast<uint8_t>(k >= 0 && k < depth ? colour_of(k) : 0);
  }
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
      colour_row(engine::pass_row(r), depth, entries);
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
