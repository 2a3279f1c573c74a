// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Zoom flights as the painter's --zoom makes them, the GIF written to a file: 300 frames of
// 1280 x 700 from the start-up window into docs/SEAHORSE.MDT, at depth 1000 and at depth
// 32767, and at depth 1 (the cost of the frames' windows, rows and GIF writing alone).
// Prints frames a second; each flight runs once per repetition.
//
//   bench_draw_flight [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/zoom_flight.h"

namespace {

constexpr int kFrames = 300;

void Flight(benchmark::State& state) {
  const std::string depth = std::to_string(state.range(0));
  char pattern[] = "/tmp/bench-flight-XXXXXX";
  const std::string dir = ::mkdtemp(pattern) ? pattern : "";
  if (dir.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const formats::Parameters start{-0.7, -1.2, 2.3, 1.2, 32};
  const auto bytes = formats::encode_parameters(start);
  std::FILE* f = std::fopen((dir + "/START.MDT").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const std::string to = SOURCE_DIR "/docs/SEAHORSE.MDT";
  const std::string from = dir + "/START.MDT", out = dir + "/flight.gif";
  std::vector<std::string> args{"koldar", "--zoom", from, to, "--frames", std::to_string(kFrames),
                                "--size", "1280x700", "--depth", depth, out};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  for (auto _ : state) {
    if (painter::run_zoom_command(static_cast<int>(argv.size()), argv.data()) != 0) state.SkipWithError("--zoom failed");
  }
  state.counters["frames/s"] = benchmark::Counter(double(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["GIF MB"] = double(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove_all(dir);
}
BENCHMARK(Flight)->ArgName("depth")->Arg(1)->Arg(1000)->Arg(32767)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
