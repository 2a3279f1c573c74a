// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "platform/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace progress {

namespace {

constexpr int kFallbackColumns = 80;

// Set by update() and reset by clear(), which the destructor also calls, so the pointer does not
// outlive its bar.
ProgressBar* shown_bar = nullptr;

int terminal_columns() {
  struct winsize ws {};
  // A reported width of 0 counts as unknown, because clear() subtracts 1 and converts the result
  // to an unsigned length.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return kFallbackColumns;
}

void write_stderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and not "0:60".
std::string clock_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string time_left(int64_t done, int64_t total, double seconds) {
  // With nothing done or no time passed the rate is 0, which time_left() shows as "-:--" instead
  // of dividing by it.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  return rate > 0 ? clock_text(static_cast<double>(total - done) / rate) : std::string("-:--");
}

std::string fitted_line(int64_t done, int64_t total, const std::string& figures, int columns) {
  // A total of at least 1 keeps the division below valid, and the clamped done keeps both string
  // lengths from going negative.
  total = std::max<int64_t>(total, 1);
  done = std::clamp<int64_t>(done, 0, total);
  // The line stays one column short of the edge, so that the terminal does not wrap it.
  const int room = columns - 1 - static_cast<int>(figures.size()) - 2;
  // Room excludes the two brackets: 80 columns and 45 characters of figures leave 32, and 1050 of
  // 2100 then fills 16.
  if (room < 10) {
    const std::size_t first = figures.find_first_not_of(' ');
    std::string text = first == std::string::npos ? std::string() : figures.substr(first);
    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(columns - 1, 0))));
    return text;
  }
  const int bar = std::min(room, 50);
  const int filled = static_cast<int>(bar * done / total);
  return "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "]" + figures;
}

std::string unit_figures(int64_t done, int64_t total, double seconds, const char* unit) {
  total = std::max<int64_t>(total, 1);
  done = std::clamp<int64_t>(done, 0, total);
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // Fields of fixed widths, so that the bar keeps its length from one redraw to the next.
  const int digits = static_cast<int>(std::to_string(total).size());
  char figures[128];
  const int n = std::snprintf(figures, sizeof figures, "  %*lld/%lld %s  %6.1f %s/s  %7s left", digits,
                              static_cast<long long>(done), static_cast<long long>(total), unit, rate, unit,
                              time_left(done, total, seconds).c_str());
  // snprintf returns the length the whole text would need, or a negative value on error, so it is
  // limited to what the buffer holds.
  return std::string(figures, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof figures) - 1)));
}

std::string progress_line(int done, int total, double seconds, int columns, const char* unit) {
  return fitted_line(done, total, unit_figures(done, total, seconds, unit), columns);
}

ProgressBar::ProgressBar(int64_t total, Figures figures)
    : total(total), figures(std::move(figures)), terminal(::isatty(STDERR_FILENO) == 1), started(Clock::now()) {}

// The lambda keeps only the pointer, so the unit's text must live as long as the bar.
ProgressBar::ProgressBar(int64_t total, const char* unit)
    : ProgressBar(total, [unit](int64_t done, int64_t all, double seconds) {
        return unit_figures(done, all, seconds, unit);
      }) {}

void ProgressBar::update(int64_t done) {
  if (!terminal) return;
  const Clock::time_point now = Clock::now();
  // Reaching the total skips the redraw interval, so a bar already shown gets its final state;
  // work that ends before kFirstShown draws nothing.
  if (now - started < kFirstShown || (shown && now - last_drawn < kRedrawn && done < total)) return;
  const double seconds = std::chrono::duration<double>(now - started).count();
  const int columns = terminal_columns();
  write_stderr("\r" + fitted_line(done, total, figures(done, total, seconds), columns));
  shown = true;
  shown_bar = this;
  last_drawn = now;
}

void ProgressBar::clear() {
  if (!shown) return;
  // The blanks stop one column short to avoid wrapping, and the last return leaves the cursor
  // where a message can start.
  write_stderr("\r" + std::string(static_cast<std::size_t>(terminal_columns() - 1), ' ') + "\r");
  shown = false;
  // Another bar may have drawn since, and its registration must stay.
  if (shown_bar == this) shown_bar = nullptr;
}

void clear_shown_bar() {
  if (shown_bar != nullptr) shown_bar->clear();
}

}  // namespace progress
