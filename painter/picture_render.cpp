// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/picture_render.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "painter/engine.h"
#include "painter/formulas.h"
#include "platform/worker_pool.h"

namespace painter {

namespace {

// A render is counted in bands of rows, each band a task of the workers from beginning to
// end, counts and colours; the bands reach a row sink in order, or a band sink on the
// worker that counted them, as soon as they are coloured. There are kBandsPerThread
// bands for every thread, so that the last ones spread over all of them, of
// kLeastBandPoints at least (each band costs a hand-over) and kMostBandPoints at most (the
// memory; a band is at least one row). kBandsAhead bands a thread are handed over ahead of
// the sink, so that no worker waits for another's band while the sink takes its rows.
constexpr std::size_t kBandsPerThread = 16;
constexpr std::size_t kLeastBandPoints = std::size_t(1) << 14;
constexpr std::size_t kMostBandPoints = std::size_t(1) << 18;
constexpr int kBandsAhead = 2;
// The points counted together, a few rows of the band at a time: the kernel keeps a state
// of 24 bytes for each of them.
constexpr std::size_t kCountPoints = std::size_t(1) << 16;

struct Band {
  std::vector<uint8_t> entries;  // the band's rows, one after the other
  std::atomic<int> counted{0};   // 1 + the index of the band last counted into it
};

// The state of one render, shared by the tasks that count it and the caller.
struct Render {
  int formula = 1, depth = 0, width = 0, height = 0, band_rows = 1, group_rows = 1, bands = 0;
  bool colours = true;  // false: the counts are dropped (the computing alone)
  const BandSink* band_sink = nullptr;
  std::vector<double> xs, ys;
  std::vector<Band> slots;         // for a row sink: band b is counted into slot b % slots.size()
  std::atomic<int> unfinished{0};  // tasks handed over and not yet ended
  std::atomic<bool> stop{false};
  std::atomic<bool> refused{false};  // the band sink stopped the render

  // Counts and colours band b into its slot, or hands it to the band sink.
  void count_band(int b) {
    thread_local std::vector<int32_t> counts;
    thread_local std::vector<uint8_t> own;
    const int first = b * band_rows, rows = std::min(band_rows, height - first);
    const auto w = static_cast<std::size_t>(width);
    const bool in_slot = !slots.empty();
    std::vector<uint8_t>& entries = in_slot ? slots[b % slots.size()].entries : own;
    if (!in_slot && colours) own.resize(w * rows);
    for (int done = 0; done < rows && !stop.load(std::memory_order_relaxed); done += group_rows) {
      const int n = std::min(group_rows, rows - done);
      counts.resize(w * n);
      engine::count_rows(formula, depth, xs, std::span<const double>(ys).subspan(first + done, n), counts, &stop);
      if (colours) colour_row(counts, depth, std::span<uint8_t>(entries).subspan(w * done, w * n));
    }
    if (in_slot)
      slots[b % slots.size()].counted.store(b + 1, std::memory_order_release);
    else if (band_sink && !stop.load(std::memory_order_relaxed) && !(*band_sink)(first, rows, own))
      refused = stop = true;
  }

  void hand_over(int b) {
    unfinished.fetch_add(1, std::memory_order_relaxed);
    workers::submit([this, b] {
      count_band(b);
      unfinished.fetch_sub(1, std::memory_order_release);
    });
  }
};

// The render of render_rows or render_bands (one of the sinks), or with no sink its
// counting alone, as render_bands counts.
bool render(const formats::Parameters& window, int formula, int width, int height, const RowSink* sink,
            const BandSink* band_sink) {
  if (width < kLeastRenderSide || height < kLeastRenderSide) return false;
  const Grid g = pixel_grid({window.left, window.up, window.right, window.down}, width, height, 0);
  workers::start();
  Render r;
  r.formula = formula;
  r.depth = window.depth;
  r.width = width;
  r.height = height;
  r.colours = sink || band_sink;
  r.band_sink = band_sink;
  r.xs = engine::grid_columns(g, width);
  r.ys = engine::grid_rows(g, height);
  const auto points = static_cast<std::size_t>(width) * height;
  const auto band = std::clamp(points / (kBandsPerThread * engine::threads()), kLeastBandPoints, kMostBandPoints);
  r.band_rows = static_cast<int>(std::clamp<std::size_t>(band / width, 1, height));
  // A band of whole groups: the kernel's and the engine's room for a group is then made
  // once, not again at every band for a group of another size.
  r.group_rows = static_cast<int>(std::clamp<std::size_t>(kCountPoints / width, 1, height));
  if (r.band_rows < r.group_rows) r.group_rows = r.band_rows;
  r.band_rows -= r.band_rows % r.group_rows;
  r.bands = (height + r.band_rows - 1) / r.band_rows;
  if (!sink) {
    // The bands need no slots: each is handed over at once and ends on its worker.
    for (int b = 0; b < r.bands; ++b) r.hand_over(b);
    workers::help_until([&r] { return r.unfinished.load(std::memory_order_acquire) == 0; });
    return !r.refused;
  }
  const int threads = std::min(engine::threads(), r.bands);
  const int ahead = std::min(kBandsAhead * threads, r.bands);
  r.slots = std::vector<Band>(static_cast<std::size_t>(ahead));
  if (r.colours)
    for (Band& slot : r.slots) slot.entries.resize(static_cast<std::size_t>(r.band_rows) * width);
  for (int b = 0; b < ahead; ++b) r.hand_over(b);
  bool whole = true;
  for (int b = 0; b < r.bands && whole; ++b) {
    Band& slot = r.slots[b % r.slots.size()];
    workers::help_until([&slot, b] { return slot.counted.load(std::memory_order_acquire) == b + 1; });
    const int first = b * r.band_rows, rows = std::min(r.band_rows, height - first);
    for (int i = 0; i < rows && whole; ++i)
      whole = (*sink)(first + i, std::span<const uint8_t>(slot.entries).subspan(std::size_t(i) * width, width));
    // The slot is free again for the band ahead.
    if (b + ahead < r.bands) r.hand_over(b + ahead);
  }
  // Bands no one will take end at once; the render's state lasts until none is left.
  r.stop = true;
  workers::help_until([&r] { return r.unfinished.load(std::memory_order_acquire) == 0; });
  return whole;
}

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
  return render(window, formula, width, height, &sink, nullptr);
}

bool render_bands(const formats::Parameters& window, int formula, int width, int height,
                  const BandSink& sink) {
  return render(window, formula, width, height, nullptr, &sink);
}

bool count_render(const formats::Parameters& window, int formula, int width, int height) {
  return render(window, formula, width, height, nullptr, nullptr);
}

}  // namespace painter
