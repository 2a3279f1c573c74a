// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The fast engine: the vector kernel compiled for three instruction sets (chosen at run
// time, so that the program runs on any x86-64), and the passes: the workers of the
// process's pool count the rows of a pass in order, ahead of the painter.
#include "painter/engine.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#else
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/worker_pool.h"

namespace painter::engine {

#if defined(__wasm_simd128__)
namespace simd128 {
#define KERNEL_LANES 2
#define KERNEL_VECTORS 4
#define KERNEL_TARGET
#include "painter/engine_kernel.h"
}  // namespace simd128
#else
namespace avx512 {
#define KERNEL_LANES 8
#define KERNEL_VECTORS 3
#define KERNEL_TARGET __attribute__((target("avx512f,avx512dq")))
#include "painter/engine_kernel.h"
}  // namespace avx512

namespace avx2 {
#define KERNEL_LANES 4
#define KERNEL_VECTORS 3
#define KERNEL_TARGET __attribute__((target("avx2")))
#include "painter/engine_kernel.h"
}  // namespace avx2

namespace sse2 {
#define KERNEL_LANES 2
#define KERNEL_VECTORS 4
#define KERNEL_TARGET
#include "painter/engine_kernel.h"
}  // namespace sse2
#endif

namespace {

using Kernel = bool (*)(int, int, const double*, int, const double*, const int32_t*, int,
                        int32_t*, long long&, const std::atomic<bool>*);

struct KernelChoice {
  const char* name;
  Kernel run;
  bool (*usable)();
};
#if defined(__wasm_simd128__)
// The browser build: WebAssembly's one vector size, which every browser that runs the page
// has.
const KernelChoice kKernels[] = {
    {"simd128", simd128::count_pixels_of, [] { return true; }},
};

std::atomic<Kernel> kernel{simd128::count_pixels_of};
#else
const KernelChoice kKernels[] = {
    {"avx512", avx512::count_pixels_of,
     [] { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"); }},
    {"avx2", avx2::count_pixels_of, [] { return bool(__builtin_cpu_supports("avx2")); }},
    {"sse2", sse2::count_pixels_of, [] { return true; }},
};

// The widest instruction set of this processor. Only changed by use_kernel (tests).
std::atomic<Kernel> kernel{[] {
  __builtin_cpu_init();
  for (const auto& k : kKernels)
    if (k.usable()) return k.run;
  return sse2::count_pixels_of;
}()};
#endif

// Counts the rows at ys (mask and counts: one entry per pixel of those rows, rows after
// rows) and adds the iterations made to `made`; false when cancelled on the way.
bool count_rows_into(int formula, int depth, std::span<const double> xs,
                     std::span<const double> ys, std::span<const uint8_t> mask,
                     std::span<int32_t> counts, long long& made,
                     const std::atomic<bool>* cancel) {
  const int w = static_cast<int>(xs.size());
  const int pixels = w * static_cast<int>(ys.size());
  // The pixels to count: every one (kept from band to band), or those whose mask byte is
  // set. The kernel writes the count of every pixel it is given.
  thread_local std::vector<int32_t> every, some;
  const std::vector<int32_t>* idx = &every;
  if (mask.empty()) {
    if (static_cast<int>(every.size()) != pixels) {
      every.resize(pixels);
      for (int p = 0; p < pixels; ++p) every[p] = p;
    }
    if (depth <= 0) std::fill(counts.begin(), counts.end(), depth);
  } else {
    some.clear();
    for (int p = 0; p < pixels; ++p) {
      if (mask[p]) {
        some.push_back(p);
        counts[p] = depth;
      } else {
        counts[p] = -1;
      }
    }
    idx = &some;
  }
  // With depth 0 (or less) no iteration is made: every point keeps the count depth.
  if (depth <= 0 || idx->empty() || w == 0) return true;
  const Kernel run = kernel.load(std::memory_order_relaxed);
  return run(formula, depth, xs.data(), w, ys.data(), idx->data(), static_cast<int>(idx->size()),
             counts.data(), made, cancel);
}

constexpr int kRowsPerWake = 4;
// A worker takes a few rows at once while many are left, one at a time near the end, so
// that the last rows of a deep picture still spread over all workers.
constexpr int kMostRowsPerTask = 4;

// The pass being counted. Only the painter's thread begins and ends passes; the workers
// touch a pass only while the pool's job is open and only while cancel is clear, which
// begin_pass does last and end_pass undoes first (then ends the job).
struct Pass {
  int formula = 1, depth = 0, width = 0, rows = 0;
  int workers = 0;
  int share = 2;  // twice the number of workers wanted (at least 2)
  std::vector<double> xs, ys;
  std::vector<uint8_t> mask;
  std::vector<int32_t> counts;
  // ready[r] is set (release) once row r's counts are written; the painter waits on it.
  std::unique_ptr<std::atomic<int>[]> ready;
  int ready_size = 0;
  bool running = false;          // between begin_pass and end_pass (painter's thread only)
  std::atomic<int> next_row{0};  // the next row to take
  std::atomic<int> joined{0};    // workers that have started on this pass
  std::atomic<long long> iterations{0};  // made for the rows counted so far
  std::atomic<bool> cancel{true};
};

// Counts the next few rows of p, at most `most`; false when none are left or the pass
// is cancelled.
bool count_next_rows(Pass* p, int most) {
  const auto w = static_cast<std::size_t>(p->width);
  if (p->cancel.load(std::memory_order_relaxed)) return false;
  const int left = p->rows - p->next_row.load(std::memory_order_relaxed);
  const int take = std::clamp(left / p->share, 1, most);
  const int first = p->next_row.fetch_add(take, std::memory_order_relaxed);
  if (first >= p->rows) return false;
  const int end = std::min(first + take, p->rows);
  // The rows are counted together: the kernel's lanes then stay busy across them.
  const auto rows = static_cast<std::size_t>(end - first);
  std::span<const uint8_t> mask;
  if (!p->mask.empty()) mask = std::span<const uint8_t>(p->mask).subspan(first * w, rows * w);
  long long made = 0;
  const bool whole = count_rows_into(p->formula, p->depth, p->xs,
                                     std::span<const double>(p->ys).subspan(first, rows), mask,
                                     std::span<int32_t>(p->counts).subspan(first * w, rows * w),
                                     made, &p->cancel);
  p->iterations.fetch_add(made, std::memory_order_relaxed);
  if (!whole) return false;
  for (int r = first; r < end; ++r) {
    p->ready[r].store(1, std::memory_order_release);
    p->ready[r].notify_all();
  }
  return true;
}

// The pass being counted, by the workers of the process's pool and the painter's thread.
// Like the pool, it is never taken down: workers may still be in it when the program exits.
Pass& current = *new Pass;

// A worker's share of the pass.
void join_pass(void* pass) {
  auto* p = static_cast<Pass*>(pass);
  if (p->cancel.load(std::memory_order_seq_cst)) return;
  p->joined.fetch_add(1, std::memory_order_relaxed);
  while (count_next_rows(p, kMostRowsPerTask)) {
  }
}

// Waits until row r of the current pass is ready.
void wait_for_row(int r) { current.ready[r].wait(0, std::memory_order_acquire); }

}  // namespace

std::vector<double> grid_columns(const Grid& g, int w) {
  std::vector<double> xs(std::max(w, 0));
  double x = g.x0;
  for (auto& v : xs) {
    v = x;
    x = x + g.dx;
  }
  return xs;
}

std::vector<double> grid_rows(const Grid& g, int h) {
  std::vector<double> ys(std::max(h, 0));
  double y = g.y;
  for (auto& v : ys) {
    v = y;
    y = y - g.dy;
  }
  return ys;
}

long long count_row(int formula, int depth, std::span<const double> xs, double y,
                    std::span<const uint8_t> mask, std::span<int32_t> counts) {
  long long made = 0;
  count_rows_into(formula, depth, xs, std::span<const double>(&y, 1), mask, counts, made, nullptr);
  return made;
}

long long count_rows(int formula, int depth, std::span<const double> xs, std::span<const double> ys,
                     std::span<int32_t> counts, const std::atomic<bool>* cancel) {
  long long made = 0;
  count_rows_into(formula, depth, xs, ys, {}, counts, made, cancel);
  return made;
}

std::vector<std::string> kernels() {
  std::vector<std::string> names;
  for (const auto& k : kKernels)
    if (k.usable()) names.push_back(k.name);
  return names;
}

bool use_kernel(std::string_view name) {
  for (const auto& k : kKernels)
    if (name == k.name && k.usable()) {
      kernel = k.run;
      return true;
    }
  return false;
}

void set_threads(int n) { workers::set_threads(n); }

int threads() { return workers::threads(); }

void begin_pass(int formula, int depth, std::vector<double> xs, std::vector<double> ys,
                std::vector<uint8_t> mask) {
  end_pass();
  current.formula = formula;
  current.depth = depth;
  current.width = static_cast<int>(xs.size());
  current.rows = static_cast<int>(ys.size());
  current.share = 2 * std::max(workers::threads(), 1);
  current.xs = std::move(xs);
  current.ys = std::move(ys);
  current.mask = std::move(mask);
  if (current.mask.size() != static_cast<std::size_t>(current.width) * current.rows) current.mask.clear();
  // Every count of a row is written before the row is ready, so the old values may stay.
  current.counts.resize(static_cast<std::size_t>(current.width) * current.rows);
  if (current.ready_size < current.rows) {
    current.ready = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(current.rows));
    current.ready_size = current.rows;
  }
  for (int r = 0; r < current.rows; ++r) current.ready[r].store(0, std::memory_order_relaxed);
  current.next_row.store(0, std::memory_order_relaxed);
  current.joined.store(0, std::memory_order_relaxed);
  current.iterations.store(0, std::memory_order_relaxed);
  current.running = true;
  current.cancel.store(false, std::memory_order_seq_cst);
  current.workers = workers::begin_job(join_pass, &current);
}

std::span<const int32_t> pass_row(int i) {
  if (!current.running || i < 0 || i >= current.rows) return {};
  // Until every worker has started on the pass the painter counts rows of its own while
  // its row is not ready: the workers, asleep between passes, take longer to get going
  // than a shallow picture takes to count. (With no workers it counts every row.)
  auto workers_missing = [] {
    return current.joined.load(std::memory_order_relaxed) < current.workers || current.workers == 0;
  };
  while (!current.ready[i].load(std::memory_order_acquire) && workers_missing() &&
         count_next_rows(&current, 1)) {
  }
  // A painter that has caught up waits for a few rows at once: each wake-up costs more
  // than painting a row, and the rows are still painted one by one in order.
  if (!current.ready[i].load(std::memory_order_acquire))
    wait_for_row(std::min(i + kRowsPerWake, current.rows) - 1);
  wait_for_row(i);
  const auto w = static_cast<std::size_t>(current.width);
  return std::span<const int32_t>(current.counts).subspan(i * w, w);
}

long long pass_iterations() { return current.iterations.load(std::memory_order_relaxed); }

void end_pass() {
  if (!current.running) return;
  current.cancel.store(true, std::memory_order_seq_cst);
  workers::end_job();
  current.running = false;
}

}  // namespace painter::engine
