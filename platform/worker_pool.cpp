// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "platform/worker_pool.h"

#if defined(__EMSCRIPTEN_PTHREADS__)
#include <emscripten/threading.h>

#include <climits>
#include <cmath>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if !defined(__EMSCRIPTEN__)
#include "platform/quiet_thread.h"
#endif

namespace workers {

namespace {

// An idle worker's sleep until `word` is no longer `seen`, and the wake-up of such
// sleepers. The browser build's std::atomic wait does not sleep: it polls with growing
// pauses (a few milliseconds apart for ever), which kept every idle worker of a waiting
// page busy. The browser's own wait on a shared word (Atomics.wait) sleeps until woken.
#if defined(__EMSCRIPTEN_PTHREADS__)
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);
void sleep_while(std::atomic<uint32_t>& word, uint32_t seen) {
  while (word.load(std::memory_order_seq_cst) == seen)
    emscripten_futex_wait(&word, seen, INFINITY);
}
void wake_sleepers(std::atomic<uint32_t>& word) { emscripten_futex_wake(&word, INT_MAX); }
void wake_one(std::atomic<uint32_t>& word) { emscripten_futex_wake(&word, 1); }
#else
void sleep_while(std::atomic<uint32_t>& word, uint32_t seen) {
  word.wait(seen, std::memory_order_seq_cst);
}
void wake_sleepers(std::atomic<uint32_t>& word) { word.notify_all(); }
void wake_one(std::atomic<uint32_t>& word) { word.notify_one(); }
#endif

// The processor's cores, asked once: the system reads a file each time.
int cores() {
  static const int n = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  return n;
}

thread_local int tasks_running = 0;  // the tasks this thread is inside (one in another's wait)

// Runs a task of the queue, taken off it.
void run_task(std::function<void()>& task) {
  ++tasks_running;
  task();
  --tasks_running;
}

// Idle workers sleep on `signal`, which every new job, every task and a change of the
// number of workers changes; a job wakes them all at once, without a lock to pass from
// one to the next, a task one of them.
struct Pool {
  std::mutex starting;  // held while the workers are started or stopped
  std::vector<std::thread> workers;
  int wanted = 0;  // 0: one per core
  std::atomic<bool> stop{false};
  std::atomic<bool> started{false};  // once ensure_workers has run
  // Each word the workers share on waking has a cache line of its own.
  alignas(64) std::atomic<uint32_t> signal{0};

  // The job. Workers touch it only between raising busy and lowering it again, and only
  // while open, which begin_job sets last and end_job clears first (then waits for busy 0).
  void (*job)(void*) = nullptr;
  void* job_arg = nullptr;
  alignas(64) std::atomic<bool> open{false};
  alignas(64) std::atomic<int> busy{0};

  std::mutex lock;  // the tasks
  std::condition_variable ended;  // a task has ended
  std::deque<std::function<void()>> tasks;
  // The tasks queued, also read without the lock: the workers leaving a pass look at it
  // instead of all taking the lock at once, which held them up for the next pass.
  alignas(64) std::atomic<int> queued{0};

  void wake_workers() {
    signal.fetch_add(1, std::memory_order_seq_cst);
    wake_sleepers(signal);
  }

  // Runs queued tasks until there are none (or the workers are being stopped).
  void run_tasks() {
    if (queued.load(std::memory_order_seq_cst) == 0) return;
    std::unique_lock<std::mutex> held(lock);
    while (!tasks.empty() && !stop.load(std::memory_order_relaxed)) {
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      queued.fetch_sub(1, std::memory_order_relaxed);
      held.unlock();
      run_task(task);
      held.lock();
      ended.notify_all();
    }
  }

  void run_worker() {
    for (;;) {
      const uint32_t seen = signal.load(std::memory_order_seq_cst);
      if (stop.load(std::memory_order_relaxed)) return;
      busy.fetch_add(1, std::memory_order_seq_cst);
      if (open.load(std::memory_order_seq_cst)) job(job_arg);
      if (busy.fetch_sub(1, std::memory_order_seq_cst) == 1) busy.notify_all();
      run_tasks();
      sleep_while(signal, seen);
    }
  }

  // Stops the workers after the tasks they are running; queued tasks stay for the next.
  void stop_workers() {
    stop = true;
    wake_workers();
    for (auto& t : workers) t.join();
    workers.clear();
    stop = false;
  }

  // Starts or restarts the workers to match the wanted count; called with no job open.
  void ensure_workers() {
    std::lock_guard<std::mutex> held(starting);
    started.store(true, std::memory_order_release);
    const int n = wanted > 0 ? wanted : cores();
    if (static_cast<int>(workers.size()) == n) return;
    stop_workers();
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A browser build without threads: whoever waits runs the tasks, and a job's owner
    // does its work.
    return;
#else
    // Threads the system refuses are done without. Outside the browser the workers take
    // no signal, whichever thread first used the pool.
    try {
      for (int i = 0; i < n; ++i) {
#if defined(__EMSCRIPTEN__)
        workers.emplace_back([this] { run_worker(); });
#else
        workers.push_back(platform::quiet_thread([this] { run_worker(); }));
#endif
      }
    } catch (const std::system_error&) {
    }
#endif
  }

  int running() {
    std::lock_guard<std::mutex> held(starting);
    return static_cast<int>(workers.size());
  }
};

// The pool lasts as long as the process and is never taken down: at exit the system ends
// the sleeping workers together with the process, at no cost, where joining them would
// free each one's stack on its own (about 10 ms for 15 workers, more than a whole deep
// picture's start-up). Workers still busy when the program exits only ever touch the
// pool and the work handed to them.
Pool& pool = *new Pool;

}  // namespace

void set_threads(int n) { pool.wanted = std::max(n, 0); }

int threads() { return pool.wanted > 0 ? pool.wanted : cores(); }

void start() { pool.ensure_workers(); }

bool in_task() { return tasks_running > 0; }

int begin_job(void (*run)(void*), void* arg) {
  end_job();
  pool.ensure_workers();
  pool.job = run;
  pool.job_arg = arg;
  pool.open.store(true, std::memory_order_seq_cst);
  pool.wake_workers();
  return pool.running();
}

void end_job() {
  pool.open.store(false, std::memory_order_seq_cst);
  for (int b; (b = pool.busy.load(std::memory_order_seq_cst)) != 0;) pool.busy.wait(b);
}

void submit(std::function<void()> task) {
  if (!pool.started.load(std::memory_order_acquire)) pool.ensure_workers();
  {
    std::lock_guard<std::mutex> held(pool.lock);
    pool.tasks.push_back(std::move(task));
    pool.queued.fetch_add(1, std::memory_order_seq_cst);
  }
  pool.signal.fetch_add(1, std::memory_order_seq_cst);
  wake_one(pool.signal);
}

void help_until(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> held(pool.lock);
  while (!done()) {
    if (pool.tasks.empty()) {
      pool.ended.wait(held);
      continue;
    }
    std::function<void()> task = std::move(pool.tasks.front());
    pool.tasks.pop_front();
    pool.queued.fetch_sub(1, std::memory_order_relaxed);
    held.unlock();
    run_task(task);
    held.lock();
    pool.ended.notify_all();
  }
}

}  // namespace workers
