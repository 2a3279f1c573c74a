// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A helper thread that takes no signal. The signals that end a program are the main
// thread's: its handler knows the files being written and finishes or removes them, which
// a helper interrupted in the middle of its work could not. A thread starts with the mask
// of the thread that starts it, so every signal is held while it starts.
#pragma once
#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace platform {

// Throws std::system_error, as std::thread does, when the system has no thread to give.
template <typename F>
std::thread quiet_thread(F&& f) {
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  struct Restore {
    const sigset_t& before;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  } restore{before};
  return std::thread(std::forward<F>(f));
}

}  // namespace platform
