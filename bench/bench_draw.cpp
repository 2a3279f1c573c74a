// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Full 640 x 350 pictures of every formula, counted by the reference escape count, by the
// engine on one worker thread and by the engine on all cores: on the start-up window at
// depth 1000 and on a zoomed window at depth 32767. Prints iterations per second (those
// of the plain loop, which the engine's counts equal) and the share the engine made of
// them ("made%": it stops early on points caught in an exact cycle); at the end, each
// engine's speed as a multiple of the reference and the iterations of the two. "kernel" counts the rows
// in the calling thread, without the workers: the kernel's own speed. (In a pass the
// caller, waiting for a row, also counts rows until every worker has started on the pass.)
//
//   bench_draw [--benchmark_filter=REGEX] [--benchmark_repetitions=N]
//   (names: window/formula/engine; with repetitions the ratios take each one's best run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "bench/best_times.h"
#include "painter/engine.h"
#include "painter/formulas.h"

namespace {

using namespace painter;

struct Picture {
  const char* name;
  Window window;
  int depth;
};
constexpr Picture kPictures[] = {
    {"start", {-0.7, 1.2, 2.3, -1.2}, 1000},
    {"zoom", {0.6521, 0.1203, 0.95, -0.1165}, 32767},
};

constexpr int kW = 640, kH = 350;

// The iterations of a picture: those the plain loop makes (the sum of the counts: a point
// with count k made k) and those the engine made (fewer where it found exact cycles).
struct Work {
  double plain = 0, made = 0;
};

Work reference_picture(const Window& window, int formula, int depth) {
  const Grid g = pixel_grid(window, kW, kH, 0);
  Work w;
  double y = g.y;
  for (int i = 0; i < kH; ++i) {
    double x = g.x0;
    for (int j = 0; j < kW; ++j) {
      w.plain += escape_count(formula, depth, x, y);
      x = x + g.dx;
    }
    y = y - g.dy;
  }
  w.made = w.plain;
  return w;
}

Work engine_picture(const Window& window, int formula, int depth) {
  const Grid g = pixel_grid(window, kW, kH, 0);
  engine::begin_pass(formula, depth, engine::grid_columns(g, kW), engine::grid_rows(g, kH));
  Work w;
  for (int i = 0; i < kH; ++i)
    for (int32_t k : engine::pass_row(i)) w.plain += k;
  engine::end_pass();
  w.made = static_cast<double>(engine::pass_iterations());
  return w;
}

// The engine's kernel alone: the rows counted one after another in the calling thread.
Work caller_picture(const Window& window, int formula, int depth) {
  const Grid g = pixel_grid(window, kW, kH, 0);
  const auto xs = engine::grid_columns(g, kW);
  const auto ys = engine::grid_rows(g, kH);
  std::vector<int32_t> counts(kW);
  Work w;
  for (int i = 0; i < kH; ++i) {
    w.made += static_cast<double>(engine::count_row(formula, depth, xs, ys[i], {}, counts));
    for (int32_t k : counts) w.plain += k;
  }
  return w;
}

enum class Engine { reference, one_thread, all_threads, in_caller };

// The iterations of the last picture of each benchmark, for the table at the end.
std::map<std::string, Work> work_of;

void picture(benchmark::State& state, const std::string& name, Picture p, int formula, Engine e) {
  engine::set_threads(e == Engine::one_thread ? 1 : 0);
  if (e != Engine::reference) engine_picture(p.window, formula, p.depth);  // workers started
  double plain = 0;
  Work w;
  for (auto _ : state) {
    w = e == Engine::reference   ? reference_picture(p.window, formula, p.depth)
        : e == Engine::in_caller ? caller_picture(p.window, formula, p.depth)
                                 : engine_picture(p.window, formula, p.depth);
    plain += w.plain;
  }
  work_of[name] = w;
  // Iterations of the plain loop per second: the speed as the picture's user sees it.
  state.counters["iter/s"] = benchmark::Counter(plain, benchmark::Counter::kIsRate);
  state.counters["made%"] = w.plain > 0 ? 100 * w.made / w.plain : 0;
  state.counters["threads"] = e == Engine::one_thread ? 1 : e == Engine::all_threads ? engine::threads() : 0;
}

const char* kEngineNames[] = {"reference", "engine1", "engineN", "kernel"};

}  // namespace

int main(int argc, char** argv) {
  for (const Picture& w : kPictures)
    for (int f = 1; f <= 4; ++f)
      for (Engine e : {Engine::reference, Engine::one_thread, Engine::all_threads, Engine::in_caller}) {
        const std::string name = std::string(w.name) + "/" + std::to_string(f) + "/" +
                                 kEngineNames[static_cast<int>(e)];
        auto* b = benchmark::RegisterBenchmark(
            name.c_str(), [=](benchmark::State& state) { picture(state, name, w, f, e); });
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // One picture of the reference takes long enough to time on its own (at depth
        // 32767, many seconds); the engine's pictures are repeated for a steady figure.
        if (e == Engine::reference) b->Iterations(1);
      }
  benchmark::Initialize(&argc, argv);
  BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nspeed as a multiple of the reference (%d cores)\n", engine::threads());
  std::printf("%-10s %8s %10s %10s %10s\n", "picture", "formula", "1 thread", "all", "kernel");
  for (const Picture& w : kPictures)
    for (int f = 1; f <= 4; ++f) {
      const std::string stem = std::string(w.name) + "/" + std::to_string(f) + "/";
      const auto ref = reporter.seconds.find(stem + "reference");
      if (ref == reporter.seconds.end()) continue;
      auto ratio = [&](const char* e) {
        const auto it = reporter.seconds.find(stem + e);
        return it == reporter.seconds.end() || it->second <= 0 ? 0.0 : ref->second / it->second;
      };
      std::printf("%-10s %8d %9.1fx %9.1fx %9.1fx\n", w.name, f, ratio("engine1"), ratio("engineN"),
                  ratio("kernel"));
    }

  std::printf("\niterations of a picture: the plain loop's and the engine's\n");
  std::printf("%-10s %8s %12s %12s %10s\n", "picture", "formula", "plain loop", "engine", "fewer");
  for (const Picture& w : kPictures)
    for (int f = 1; f <= 4; ++f) {
      const std::string stem = std::string(w.name) + "/" + std::to_string(f) + "/";
      for (const char* e : {"kernel", "engine1", "engineN"}) {
        const auto it = work_of.find(stem + e);
        if (it == work_of.end()) continue;
        const Work& k = it->second;
        std::printf("%-10s %8d %11.3fG %11.3fG %9.1fx\n", w.name, f, k.plain / 1e9, k.made / 1e9,
                    k.made > 0 ? k.plain / k.made : 0.0);
        break;
      }
    }
  benchmark::Shutdown();
  return 0;
}
