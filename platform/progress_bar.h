// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The progress bar of long work on the terminal (the painter's PNG render, the
// extractor's conversion and inventory of many archives): how far the work is, its
// figures and the time left, on the standard error output and only when that is a
// terminal, once the work has taken more than a moment.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace progress {

// A duration as "m:ss" or "h:mm:ss".
std::string clock_text(double seconds);
// The time left at the rate so far, or "-:--" before there is a rate.
std::string time_left(int64_t done, int64_t total, double seconds);
// The bar for done of total and the figures behind it, fitted into the terminal's
// columns; without room for a bar, the figures alone.
std::string fitted_line(int64_t done, int64_t total, const std::string& figures, int columns);

// The figures of work counted in units (the painter's render in rows):
// "  1050/2100 rows    87.5 rows/s     0:12 left".
std::string unit_figures(int64_t done, int64_t total, double seconds, const char* unit);
std::string progress_line(int done, int total, double seconds, int columns, const char* unit = "rows");

struct ProgressBar {
  using Clock = std::chrono::steady_clock;
  // The text behind the bar for done of total after the given seconds.
  using Figures = std::function<std::string(int64_t done, int64_t total, double seconds)>;
  // The bar appears after this long and is redrawn at most this often.
  static constexpr std::chrono::milliseconds kFirstShown{500};
  static constexpr std::chrono::milliseconds kRedrawn{200};

  int64_t total = 0;
  Figures figures;
  bool terminal = false;  // the standard error output is a terminal
  bool shown = false;
  Clock::time_point started, last_drawn;

  ProgressBar(int64_t total, Figures figures);
  // With the figures of units: done of total, the rate and the time left.
  explicit ProgressBar(int64_t total, const char* unit = "rows");
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { clear(); }

  void update(int64_t done);  // done of total so far
  void clear();               // takes the bar off the terminal's line
};

// Takes the bar that is on the terminal, if any, off its line: for a message, which then
// stands on a line of its own; the bar comes back at its next update.
void clear_shown_bar();

}  // namespace progress
