// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's render of the start-up window (Mandelbrot) at 1024, 4096 and 16384 square,
// depth 0 and 1000, in three stages:
//   compute  count_render: the render's bands counted by the render's workers as
//          render_bands counts them, and nothing else done with the counts: the computing
//          alone;
//   rows   render_rows, the rows handed over in order as palette entries to a sink that
//          keeps none (as a zoom flight's frames are);
//   png    render_bands into a PNG file whose bytes are counted and dropped: everything
//          koldar --render does but the disk.
//   paired  compute and png one after the other in each iteration: the counter
//          png/compute is the median of their ratios, which holds when other work on the
//          machine makes the times of single runs wander (the iteration's time is the pair's).
// At the end, each size's best times beside its compute time.
//
//   bench_render [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//   (names: stage/side/depth; with repetitions the table takes each one's best run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
void compute_picture(int side, int depth) {
  formats::Parameters window = kStartUp;
  window.depth = static_cast<int16_t>(depth);
  benchmark::DoNotOptimize(count_render(window, 1, side, side));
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
  ok = ok && render_bands(window, 1, side, side, [&](int first, int rows, std::span<const uint8_t> entries) {
         return file.write_rows(first, rows, entries);
       });
  ok = ok && file.finish();
  if (!ok) std::fprintf(stderr, "png: %s\n", file.problem().c_str());
  return bytes;
}

enum Stage { kCompute, kRows, kPng };
const char* kStageNames[] = {"compute", "rows", "png"};

void run(benchmark::State& state, Stage stage, int side, int depth) {
  compute_picture(64, 1);  // workers started
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (stage == kCompute) compute_picture(side, depth);
    if (stage == kRows) rows_picture(side, depth);
    if (stage == kPng) bytes = png_picture(side, depth);
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  if (stage == kPng) state.counters["file_KB"] = double(bytes) / 1024;
}

void paired(benchmark::State& state, int side, int depth) {
  compute_picture(64, 1);  // workers started
  std::vector<double> ratios;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    compute_picture(side, depth);
    const auto t1 = Clock::now();
    png_picture(side, depth);
    ratios.push_back(std::chrono::duration<double>(Clock::now() - t1) / (t1 - t0));
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["png/compute"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  for (int depth : kDepths)
    for (int side : kSides)
      for (Stage stage : {kCompute, kRows, kPng}) {
        const std::string name = std::string(kStageNames[stage]) + "/" + std::to_string(side) + "/" +
                                 std::to_string(depth);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { run(s, stage, side, depth); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
  for (int depth : kDepths)
    for (int side : kSides) {
      const std::string name = "paired/" + std::to_string(side) + "/" + std::to_string(depth);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) { paired(s, side, depth); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(side > 4096 ? 5.0 : 2.0);
    }
  benchmark::Initialize(&argc, argv);
  BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nbest times in ms (%d worker threads)\n", engine::threads());
  std::printf("%6s %6s %10s %10s %10s %12s\n", "side", "depth", "compute", "rows", "png", "png/compute");
  for (int depth : kDepths)
    for (int side : kSides) {
      const std::string stem = "/" + std::to_string(side) + "/" + std::to_string(depth);
      double t[3] = {0, 0, 0};
      for (int s = 0; s < 3; ++s) {
        const auto it = reporter.seconds.find(kStageNames[s] + stem);
        if (it != reporter.seconds.end()) t[s] = it->second;
      }
      if (t[0] == 0 && t[1] == 0 && t[2] == 0) continue;
      std::printf("%6d %6d %10.1f %10.1f %10.1f %11.2fx\n", side, depth, t[0], t[1], t[2],
                  t[0] > 0 ? t[2] / t[0] : 0.0);
    }
  benchmark::Shutdown();
  return 0;
}
