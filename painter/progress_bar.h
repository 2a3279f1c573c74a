// The progress bar of a long render on the terminal: rows done, rows a second and the
// time left, on the standard error output and only when that is a terminal, once the
// work has taken more than a moment.
#pragma once
#include <chrono>
#include <string>

namespace painter {

// The bar's line for done of total rows (or other units of work) after the given seconds,
// fitted into the terminal's columns: "[#####.....]  1050/2100 rows  87.5 rows/s  0:12 left".
std::string progress_line(int done, int total, double seconds, int columns, const char* unit = "rows");

struct ProgressBar {
  using Clock = std::chrono::steady_clock;
  // The bar appears after this long and is redrawn at most this often.
  static constexpr std::chrono::milliseconds kFirstShown{500};
  static constexpr std::chrono::milliseconds kRedrawn{200};

  int total = 0;
  const char* unit = "rows";
  bool terminal = false;  // the standard error output is a terminal
  bool shown = false;
  Clock::time_point started, last_drawn;

  explicit ProgressBar(int rows, const char* unit_name = "rows");
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { clear(); }

  void update(int done);  // done units so far
  void clear();           // takes the bar off the terminal's line
};

}  // namespace painter
