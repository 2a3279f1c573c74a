// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's render of the start-up window (Mandelbrot) at 1024, 4096 and 16384 square,
// depth 0 and 1000, in three stages:
//   count  the engine's pool of workers counts the picture in passes of 2^21 points,
//          and nothing else is done with the counts: the computing alone;
//   rows   render_rows, the rows handed over as palette entries to a sink that keeps none;
//   png    render_rows into a PNG file whose bytes are counted and dropped: everything
//          koldar --render does but the disk.
// At the end, each size's png time beside its count time.
//
//   bench_render [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//   (names: stage/side/depth; with repetitions the table takes each one's best run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/best_times.h"
#include "painter/engine.h"
#include "painter/formulas.h"
#include "painter/picture_render.h"
#include "platform/png.h"

namespace {

using namespace painter;

const formats::Parameters kStartUp{-0.7, -1.2, 2.3, 1.2, 0};
constexpr int kSides[] = {1024, 4096, 16384};
constexpr int kDepths[] = {0, 1000};
// The points of one pass of the count stage.
constexpr std::size_t kBandPoints = std::size_t(1) << 21;

void count_picture(int side, int depth) {
  const Grid g = pixel_grid({kStartUp.left, kStartUp.up, kStartUp.right, kStartUp.down}, side, side, 0);
  const auto xs = engine::grid_columns(g, side);
  const auto ys = engine::grid_rows(g, side);
  const int band = static_cast<int>(std::clamp<std::size_t>(kBandPoints / side, 1, side));
  long long sum = 0;
  for (int first = 0; first < side; first += band) {
    const int rows = std::min(band, side - first);
    engine::begin_pass(1, depth, xs, std::vector<double>(ys.begin() + first, ys.begin() + first + rows));
    for (int r = 0; r < rows; ++r) sum += engine::pass_row(r)[0];
    engine::end_pass();
  }
  benchmark::DoNotOptimize(sum);
}

void rows_picture(int side, int depth) {
  formats::Parameters window = kStartUp;
  window.depth = static_cast<int16_t>(depth);
  long long sum = 0;
  render_rows(window, 1, side, side, [&](int, std::span<const uint8_t> entries) {
    sum += entries[0];
    return true;
  });
  benchmark::DoNotOptimize(sum);
}

std::size_t png_picture(int side, int depth) {
  formats::Parameters window = kStartUp;
  window.depth = static_cast<int16_t>(depth);
  std::size_t bytes = 0;
  png::PaletteRows file;
  std::array<uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[i] = 0x111111u * i;
  bool ok = file.start([&](std::span<const uint8_t> b) { bytes += b.size(); return 0; }, side, side, colours);
  ok = ok && render_rows(window, 1, side, side,
                         [&](int, std::span<const uint8_t> entries) { return file.write_row(entries); });
  ok = ok && file.finish();
  if (!ok) std::fprintf(stderr, "png: %s\n", file.problem().c_str());
  return bytes;
}

enum Stage { kCount, kRows, kPng };
const char* kStageNames[] = {"count", "rows", "png"};

void run(benchmark::State& state, Stage stage, int side, int depth) {
  count_picture(64, 1);  // workers started
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (stage == kCount) count_picture(side, depth);
    if (stage == kRows) rows_picture(side, depth);
    if (stage == kPng) bytes = png_picture(side, depth);
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  if (stage == kPng) state.counters["file_KB"] = double(bytes) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  for (int depth : kDepths)
    for (int side : kSides)
      for (Stage stage : {kCount, kRows, kPng}) {
        const std::string name = std::string(kStageNames[stage]) + "/" + std::to_string(side) + "/" +
                                 std::to_string(depth);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, stage, side, depth); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
  benchmark::Initialize(&argc, argv);
  BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nbest times in ms (%d worker threads)\n", engine::threads());
  std::printf("%6s %6s %10s %10s %10s %10s\n", "side", "depth", "count", "rows", "png", "png/count");
  for (int depth : kDepths)
    for (int side : kSides) {
      const std::string stem = "/" + std::to_string(side) + "/" + std::to_string(depth);
      double t[3] = {0, 0, 0};
      for (int s = 0; s < 3; ++s) {
        const auto it = reporter.seconds.find(kStageNames[s] + stem);
        if (it != reporter.seconds.end()) t[s] = it->second;
      }
      if (t[0] == 0 && t[1] == 0 && t[2] == 0) continue;
      std::printf("%6d %6d %10.1f %10.1f %10.1f %9.2fx\n", side, depth, t[0], t[1], t[2],
                  t[0] > 0 ? t[2] / t[0] : 0.0);
    }
  benchmark::Shutdown();
  return 0;
}
