// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The process's pool of workers: every task handed over runs once, whoever waits for it
// returns, with one worker or several and with two threads handing tasks over at once
// (as a zoom flight's render and its PNG frames do), and a job reaches the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace {

// Hands over `tasks` tasks, each adding its number to its own counter, and waits for them
// a few at a time and then for all, the way a render waits for its bands.
void run_tasks(int tasks, std::vector<std::atomic<int>>& runs, std::atomic<int>& left) {
  left = tasks;
  for (int t = 0; t < tasks; ++t) {
    workers::submit([&runs, &left, t] {
      runs[t].fetch_add(1);
      left.fetch_sub(1, std::memory_order_release);
    });
    if (t % 7 == 6) workers::help_until([&runs, t] { return runs[t - 3].load() > 0; });
  }
  workers::help_until([&left] { return left.load(std::memory_order_acquire) == 0; });
}

TEST(WorkerPool, EveryTaskRunsOnceForTwoOwnersOnAnyNumberOfWorkers) {
  constexpr int kTasks = 2000;
  for (const int threads : {1, 4, 0}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    workers::set_threads(threads);
    workers::start();
    std::vector<std::atomic<int>> one(kTasks), two(kTasks);
    std::atomic<int> left_one{0}, left_two{0};
    std::thread other([&] { run_tasks(kTasks, two, left_two); });
    run_tasks(kTasks, one, left_one);
    other.join();
    for (int t = 0; t < kTasks; ++t) {
      ASSERT_EQ(one[t].load(), 1) << "task " << t;
      ASSERT_EQ(two[t].load(), 1) << "task " << t;
    }
  }
  workers::set_threads(0);
}

struct Job {
  std::atomic<int> joined{0};
  std::atomic<bool> stop{false};
};

TEST(WorkerPool, JobReachesTheWorkersUntilEnded) {
  workers::set_threads(3);
  auto job = std::make_unique<Job>();
  const int running = workers::begin_job([](void* arg) {
    auto* j = static_cast<Job*>(arg);
    j->joined.fetch_add(1);
    while (!j->stop.load()) std::this_thread::yield();
  }, job.get());
  EXPECT_EQ(running, 3);
  while (job->joined.load() < running) std::this_thread::yield();
  job->stop = true;
  workers::end_job();
  // No worker is inside the job any more: it may go.
  const int joined = job->joined.load();
  job.reset();
  EXPECT_GE(joined, 1);
  workers::set_threads(0);
}

}  // namespace
