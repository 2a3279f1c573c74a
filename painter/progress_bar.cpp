/*
 * Draws a one-line progress display on standard error and redraws it in place. update decides by
 * the clock whether a redraw is due, progress_line builds the text for the terminal's present
 * width, and clear blanks the line again. The flag shown links them: it is set by the first
 * drawing, and without it clear writes nothing.
 */
#include "painter/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace painter {

namespace {

constexpr int kFallbackColumns = 80;

int terminal_columns() {
  struct winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return kFallbackColumns;
}

std::string clock_text(double seconds) {
  // Rounds to the nearest second: 3725.4 becomes 3725 and prints as "1:02:05".
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

void write_stderr(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string progress_line(int done, int total, double seconds, int columns, const char* unit) {
  // A total of 0 would otherwise divide by zero in the bar's length below.
  total = std::max(total, 1);
  done = std::clamp(done, 0, total);
  const double rate = seconds > 0 ? done / seconds : 0;
  // Fields of fixed widths, so that the bar keeps its length from one redraw to the next.
  const int digits = static_cast<int>(std::to_string(total).size());
  // No rate yet means no estimate, and no division by zero.
  const std::string left = rate > 0 ? clock_text((total - done) / rate) : std::string("-:--");
  char figures[128];
  const int n = std::snprintf(figures, sizeof figures, "  %*d/%d %s  %6.1f %s/s  %7s left", digits,
                              done, total, unit, rate, unit, left.c_str());
  // snprintf returns the length it wanted, which may exceed the buffer, or a negative value on
  // failure.
  std::string tail(figures, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof figures) - 1)));
  // The line stays one column short of the edge, so that the terminal does not wrap it.
  const int room = columns - 1 - static_cast<int>(tail.size()) - 2;
  // With fewer than 10 cells for the bar, only the figures are shown, cut to the width.
  if (room < 10) {
    std::string text = tail.substr(tail.find_first_not_of(' '));
    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::max(columns - 1, 0))));
    return text;
  }
  const int bar = std::min(room, 50);
  // Multiplied in long long, since bar * done can overflow an int. 1050 of 2100 fills 25 of 50
  // cells.
  const int filled = static_cast<int>(static_cast<long long>(bar) * done / total);
  return "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "]" + tail;
}

ProgressBar::ProgressBar(int rows, const char* unit_name)
    : total(rows), unit(unit_name), terminal(::isatty(STDERR_FILENO) == 1), started(Clock::now()) {}

void ProgressBar::update(int done) {
  if (!terminal) return;
  const Clock::time_point now = Clock::now();
  // The last update skips the redraw interval, so a visible bar reaches its full length, but work
  // shorter than kFirstShown draws nothing.
  if (now - started < kFirstShown || (shown && now - last_drawn < kRedrawn && done < total)) return;
  const double seconds = std::chrono::duration<double>(now - started).count();
  write_stderr("\r" + progress_line(done, total, seconds, terminal_columns(), unit));
  shown = true;
  last_drawn = now;
}

void ProgressBar::clear() {
  if (!shown) return;
  write_stderr("\r" + std::string(static_cast<std::size_t>(terminal_columns() - 1), ' ') + "\r");
  shown = false;
}

}  // namespace painter
