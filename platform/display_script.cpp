// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The headless display: input comes from a script, pauses take no time, and the visual
// page can be checked or saved as a PNG. The grammar and the rules of when a step runs
// are in the README (section "Running without a window: scripts").
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/png.h"

namespace display {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The next blank-separated word of s, which loses it.
std::string_view next_word(std::string_view& s) {
  s = skip_blanks(s);
  std::size_t n = 0;
  while (n < s.size() && !blank(s[n])) ++n;
  std::string_view word = s.substr(0, n);
  s.remove_prefix(n);
  return word;
}

bool number(std::string_view word, int low, int high, int& out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < low || v > high) return false;
  out = v;
  return true;
}

// One line that holds a step; returns an empty string or what is wrong with it.
std::string parse_step(std::string_view line, Step& step) {
  std::string_view rest = line;
  const std::string_view word = next_word(rest);
  auto numbers = [&](std::initializer_list<std::pair<int*, int>> wanted,
                     const char* form) -> std::string {
    for (auto [out, high] : wanted)
      if (!number(next_word(rest), 0, high, *out)) return std::string("expected ") + form;
    return {};
  };
  if (word == "key") {
    step.kind = Step::Key;
    const std::string_view name = next_word(rest);
    if (name.empty()) return "expected key K";
    if (!skip_blanks(rest).empty()) return "one key only (use type for several)";
    step.keys = key_bytes(name);
    if (step.keys.empty()) return "unknown key \"" + std::string(name) + "\"";
  } else if (word == "type") {
    step.kind = Step::Type;
    const std::string_view text = skip_blanks(rest);
    if (text.empty()) return "expected type TEXT";
    for (char c : text)
      if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~')
        return "type takes printable characters only";
    step.keys = std::string(text);
  } else if (word == "pointer") {
    step.kind = Step::PointerMove;
    if (auto e = numbers({{&step.x, gfx::kWidth - 1}, {&step.y, gfx::kHeight - 1}},
                         "pointer X Y with 0 <= X <= 639, 0 <= Y <= 349");
        !e.empty())
      return e;
    for (std::string_view b = next_word(rest); !b.empty(); b = next_word(rest)) {
      const uint16_t bit = b == "left" ? 1 : b == "right" ? 2 : b == "middle" ? 4 : 0;
      if (bit == 0) return "unknown button \"" + std::string(b) + "\" (left, right, middle)";
      if (step.buttons & bit) return "button \"" + std::string(b) + "\" named twice";
      step.buttons |= bit;
    }
    return {};
  } else if (word == "wait") {
    step.kind = Step::Wait;
    if (!number(next_word(rest), 1, 2'000'000'000, step.value)) return "expected wait N with 1 <= N <= 2000000000";
  } else if (word == "screenshot") {
    step.kind = Step::Screenshot;
    step.file = std::string(trim_end(skip_blanks(rest)));
    if (step.file.empty()) return "expected screenshot FILE";
    return {};
  } else if (word == "expect-pixel") {
    step.kind = Step::ExpectPixel;
    if (auto e = numbers({{&step.x, gfx::kWidth - 1}, {&step.y, gfx::kHeight - 1}, {&step.value, 15}},
                         "expect-pixel X Y C with 0 <= X <= 639, 0 <= Y <= 349, 0 <= C <= 15");
        !e.empty())
      return e;
  } else {
    return "unknown step \"" + std::string(word) + "\"";
  }
  if (step.kind != Step::Type && !skip_blanks(rest).empty())
    return "unexpected \"" + std::string(trim_end(skip_blanks(rest))) + "\" at the end";
  return {};
}

}  // namespace

bool parse_script(std::string_view text, Script& script, std::string& error) {
  script.steps.clear();
  int number_of_line = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number_of_line;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = skip_blanks(line);
    if (line.empty() || line.front() == '#') continue;
    Step step{};
    step.line = number_of_line;
    if (std::string problem = parse_step(line, step); !problem.empty()) {
      error = script.name + ":" + std::to_string(number_of_line) + ": " + problem;
      return false;
    }
    script.steps.push_back(std::move(step));
  }
  return true;
}

bool load_script(const std::string& path, Script& script, std::string& error) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  bool ok = f != nullptr;
  bool too_large = false;
  if (f) {
    // A script is read whole before it runs; a file without end (/dev/zero) or one far
    // beyond any script is refused instead of filling the memory.
    char buffer[4096];
    for (std::size_t n; !too_large && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
      text.append(buffer, n);
      too_large = text.size() > kScriptLimit;
    }
    ok = !std::ferror(f);
    std::fclose(f);
  }
  if (too_large) {
    error = path + ": the script is larger than 64 MiB";
    return false;
  }
  if (!ok) {
    error = path + ": cannot read the script";
    return false;
  }
  script.name = path;
  return parse_script(text, script, error);
}

namespace script {

namespace {

// A program that polls KeyPressed this often without ever becoming idle (and without a
// wait in force) is stuck from the script's point of view.
constexpr uint64_t kBusyLimit = 10'000'000;
// A loop that polls only the pointer, this often in a row with nothing drawn, counts
// as idle: it waits for input that only a step can bring.
constexpr unsigned kPointerIdle = 100'000;

Script the_script{"(no script)", {}};
std::size_t next_step = 0;
std::string program = "program";
uint64_t last_key_poll_change = 0;  // ChangeCount at the previous KeyPressed
bool last_key_poll_found = false;   // did the previous KeyPressed find a key waiting?
long long wait_left = 0;            // KeyPressed calls until the next step; 0: no wait
uint64_t busy_polls = 0;            // KeyPressed calls since a step last ran
uint64_t last_pointer_change = 0;
unsigned quiet_pointer_polls = 0;

[[noreturn]] void fail(int status, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  std::exit(status);
}

std::string where(const Step& s) { return the_script.name + ":" + std::to_string(s.line); }

[[noreturn]] void ran_out() {
  fail(kScriptRanOut, the_script.name + ": the script ran out: the program waits for input after the last step");
}

void take_screenshot(const Step& s) {
  const std::string problem = png::write_rgb(s.file, gfx::kWidth, gfx::kHeight, visual_rgb());
  if (!problem.empty()) fail(kScriptFailed, where(s) + ": cannot write screenshot " + s.file + ": " + problem);
}

void expect_pixel(const Step& s) {
  const int found = gfx::PagePixels(gfx::VisualPage())[s.y * gfx::kWidth + s.x];
  if (found != s.value)
    fail(kScriptFailed, where(s) + ": expect-pixel " + std::to_string(s.x) + " " + std::to_string(s.y) +
                            ": expected entry " + std::to_string(s.value) + ", found entry " +
                            std::to_string(found));
}

// At a point where the program waits: the checks that come next, then at most one input
// step, then a wait that follows it. False when no step was left.
bool run_steps() {
  if (next_step == the_script.steps.size()) return false;
  busy_polls = 0;
  quiet_pointer_polls = 0;
  while (next_step < the_script.steps.size()) {
    const Step& s = the_script.steps[next_step++];
    switch (s.kind) {
      case Step::Screenshot: take_screenshot(s); continue;
      case Step::ExpectPixel: expect_pixel(s); continue;
      case Step::Wait: wait_left = s.value; return true;
      case Step::Key:
      case Step::Type:
        for (char c : s.keys) push_key(static_cast<uint8_t>(c));
        break;
      case Step::PointerMove:
        pointer().x = s.x;
        pointer().y = s.y;
        pointer().buttons = s.buttons;
        break;
    }
    break;
  }
  if (next_step < the_script.steps.size() && the_script.steps[next_step].kind == Step::Wait)
    wait_left = the_script.steps[next_step++].value;
  return true;
}

}  // namespace

void start(Script s, const char* program_name) {
  the_script = std::move(s);
  program = program_name;
  next_step = 0;
  wait_left = 0;
  busy_polls = 0;
  quiet_pointer_polls = 0;
  last_key_poll_found = false;
  last_key_poll_change = last_pointer_change = gfx::ChangeCount();
  clear_keys();
  pointer() = Pointer{};
}

int finish(int status) {
  if (next_step == the_script.steps.size()) return status;
  std::fprintf(stderr, "%s: %s: the program ended before this step ran\n", program.c_str(),
               where(the_script.steps[next_step]).c_str());
  return status != 0 ? status : kScriptNotDone;
}

bool key_pressed() {
  const uint64_t change = gfx::ChangeCount();
  // Waiting for input: nothing drawn since the previous call, which found no key either
  // (so a loop that reads and discards waiting keys does not take the next step).
  const bool idle = !key_waiting() && change == last_key_poll_change && !last_key_poll_found;
  last_key_poll_change = change;
  quiet_pointer_polls = 0;
  if (wait_left > 0) {
    if (--wait_left == 0) run_steps();
  } else if (idle) {
    if (!run_steps()) ran_out();
  } else if (++busy_polls > kBusyLimit) {
    fail(kScriptRanOut, the_script.name + ": the script ran out: the program polled the keyboard " +
                            std::to_string(kBusyLimit) + " times without waiting for input (a wait step is missing?)");
  }
  last_key_poll_found = key_waiting();
  return last_key_poll_found;
}

uint8_t read_key() {
  while (!key_waiting()) {
    wait_left = 0;  // the program waits for a key: no point in counting polls
    if (!run_steps()) ran_out();
  }
  return pop_key();
}

void pointer_status() {
  const uint64_t change = gfx::ChangeCount();
  if (change != last_pointer_change) {
    last_pointer_change = change;
    quiet_pointer_polls = 0;
  } else if (++quiet_pointer_polls >= kPointerIdle) {
    quiet_pointer_polls = 0;
    wait_left = 0;
    if (!run_steps()) ran_out();
  }
}

}  // namespace script

}  // namespace display
