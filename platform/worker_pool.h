// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The process's one pool of worker threads, started on first use and never taken down:
// the painter's drawing passes, its renders and the PNG files' compression all run on it,
// so that no thread is started for a picture or a frame. Idle workers sleep.
//
// Two kinds of work share the workers: one job at a time that every worker joins (a drawing
// pass, whose rows the workers take by themselves), and tasks, each run once by one
// worker, in the order handed over. A task never waits for another; whoever waits for
// tasks runs queued ones meanwhile, so that all work ends with any number of workers,
// none included.
#pragma once
#include <functional>

namespace workers {

// The number of workers; 0 means one per core. Takes effect at the next job or start().
void set_threads(int n);
int threads();
// Starts the workers, or restarts them when the number wanted has changed; called by the
// owner of a series of tasks before it hands over the first (submit starts them once).
void start();
// True inside a task, on a worker or on a thread that runs tasks while it waits.
bool in_task();

// Starts the job run(arg) on every worker (with no workers: on none). The workers also
// started on it later, until end_job; the job itself tells them when there is nothing left.
// Returns the number of workers running.
int begin_job(void (*run)(void*), void* arg);
// Once the job has been told to stop: waits until no worker is inside it.
void end_job();

// Hands a task over to the workers.
void submit(std::function<void()> task);
// Returns once done() holds, running queued tasks while it does not; done is asked again
// whenever a task ends, so it must turn true no later than the end of some task.
void help_until(const std::function<bool()>& done);

}  // namespace workers
