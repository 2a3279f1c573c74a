// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Small new files finished off the main thread. A member whose name is free in the output
// folder and whose bytes are all in memory is handed over whole: a few threads make its
// file without a name (or under a temporary one where the file system has no unnamed
// files), write it, date it and link it under its name, while the program reads and
// decodes the next members. Most of a small file's cost is the file system's, and the
// threads share it. The queue holds a few dozen files at most, so that memory stays small
// and a failure is told soon after its member.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace unbale {

struct QueuedFile {
  std::string path;            // the name it takes, as messages name it
  std::vector<uint8_t> bytes;  // the whole content
  int64_t modified = 0;        // seconds since 1970
};

// How a queued file failed: its creation (also its name, when that was taken meanwhile),
// or the writing of its bytes (a full disk). Such a file never shows under its name.
enum class LateFailure { create, write };
struct QueuedFailure {
  std::string path;
  LateFailure kind;
};

// The largest member that is finished off the main thread.
constexpr uint32_t kLargestQueuedFile = 64 * 1024;

// Hands a file over; waits while the queue is full. The first call starts the threads.
void queue_file(QueuedFile file);
// Files handed over whose outcome has not been collected yet.
bool files_in_queue();
// The failures among the files done so far, each given once.
std::vector<QueuedFailure> queued_failures();
// Waits until every file handed over is done; then the failures not given yet.
std::vector<QueuedFailure> wait_for_queued_files();
// Whether files handed over are still being made; safe in a signal handler, which must not
// wait for the threads itself (they may need a lock that the code it interrupted holds).
bool files_being_made();

}  // namespace unbale
