// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The threads that finish small new files, and their bounded queue.
#include "unbale/queued_files.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dos.h"
#include "platform/file_replace.h"
#include "platform/quiet_thread.h"

namespace unbale {
namespace {

// Three threads share a folder's new files well on ext4; more gain nothing, as the
// folder's own lock then holds them up.
constexpr int kThreads = 3;
constexpr std::size_t kQueueLength = 32;

struct Queue {
  std::mutex lock;
  std::condition_variable handed_over;  // a file waits for a thread
  std::condition_variable done;         // a file is done, or a place in the queue is free
  std::deque<std::pair<uint64_t, QueuedFile>> waiting;  // with its place in the queue's order
  uint64_t handed = 0;                                   // files handed over so far
  std::vector<std::pair<uint64_t, QueuedFailure>> failures;  // not given yet
  // Handed over and not done, under the lock; the signal handler reads it without.
  std::atomic<int> unfinished{0};
};

// The file whole under its name, or nothing under it. A file of that name that appeared
// meanwhile is never replaced.
bool make_file(const QueuedFile& f, LateFailure& failure) {
  files::Replacement r;
  int code = files::begin_unnamed_file(f.path, r);
  if (code == files::kNoUnnamedFiles) {
    code = files::begin_replacement(f.path, r);
    if (code == 0 && r.replaces) {
      files::abandon_replacement(r);
      code = EEXIST;
    }
  }
  failure = LateFailure::create;
  if (code != 0) return false;
  std::size_t put = 0;
  while (put < f.bytes.size()) {
    const ssize_t n = ::write(r.fd, f.bytes.data() + put, f.bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      files::abandon_replacement(r);
      failure = LateFailure::write;
      return false;
    }
    put += std::size_t(n);
  }
  if (f.modified >= 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(f.modified), 0}};
    ::futimens(r.fd, times);
  }
  return files::finish_replacement(r) == 0;
}

void finish_files(Queue& q) {
  for (;;) {
    QueuedFile f;
    uint64_t order;
    {
      std::unique_lock<std::mutex> held(q.lock);
      q.handed_over.wait(held, [&] { return !q.waiting.empty(); });
      order = q.waiting.front().first;
      f = std::move(q.waiting.front().second);
      q.waiting.pop_front();
    }
    q.done.notify_all();
    LateFailure failure;
    const bool made = make_file(f, failure);
    {
      std::lock_guard<std::mutex> held(q.lock);
      if (!made) q.failures.push_back({order, {std::move(f.path), failure}});
      q.unfinished.fetch_sub(1);
    }
    q.done.notify_all();
  }
}

// The threads never take the ending signals: their handler runs on the main thread, which
// ends the run once they are done. They live as long as the process and are never joined, so the
// queue is never destroyed under them.
std::atomic<Queue*> started{nullptr};

Queue& queue() {
  static Queue* const q = [] {
    Queue* made = new Queue;
    for (int k = 0; k < kThreads; ++k) platform::quiet_thread([made] { finish_files(*made); }).detach();
    started.store(made);
    return made;
  }();
  return *q;
}

// In the order the files were handed over, as the members came, whichever thread was
// done first.
std::vector<QueuedFailure> take_failures(Queue& q) {
  std::sort(q.failures.begin(), q.failures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QueuedFailure> taken;
  for (auto& f : q.failures) taken.push_back(std::move(f.second));
  q.failures.clear();
  return taken;
}

}  // namespace

// While the main thread holds the queue's lock, an ending signal waits (its handler waits
// for the threads, which need the lock).
void queue_file(QueuedFile file) {
  Queue& q = queue();
  {
    dos::EndingDeferred deferred;
    std::unique_lock<std::mutex> held(q.lock);
    q.done.wait(held, [&] { return q.waiting.size() < kQueueLength; });
    q.waiting.emplace_back(q.handed++, std::move(file));
    q.unfinished.fetch_add(1);
  }
  q.handed_over.notify_one();
}

bool files_in_queue() {
  if (started.load() == nullptr) return false;
  Queue& q = queue();
  dos::EndingDeferred deferred;
  std::lock_guard<std::mutex> held(q.lock);
  return q.unfinished.load() > 0 || !q.failures.empty();
}

std::vector<QueuedFailure> queued_failures() {
  if (started.load() == nullptr) return {};
  Queue& q = queue();
  dos::EndingDeferred deferred;
  std::lock_guard<std::mutex> held(q.lock);
  return take_failures(q);
}

std::vector<QueuedFailure> wait_for_queued_files() {
  if (started.load() == nullptr) return {};
  Queue& q = queue();
  dos::EndingDeferred deferred;
  std::unique_lock<std::mutex> held(q.lock);
  q.done.wait(held, [&] { return q.unfinished.load() == 0; });
  return take_failures(q);
}

bool files_being_made() {
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Queue*>::is_always_lock_free);
  const Queue* q = started.load();
  return q != nullptr && q->unfinished.load() > 0;
}

}  // namespace unbale
