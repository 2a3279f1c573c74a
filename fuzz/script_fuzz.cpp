// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A script of the headless display as the programs read it from a file (--script FILE):
// every line parsed into its step or refused with a message naming the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = fuzz::put_file("S.TXT", {data, size});
  display::Script script;
  std::string error;
  const bool read = display::load_script(path, script, error);
  // A refusal always says where and why; a script read has a step for each of its lines
  // at most, numbered in order.
  if (!read && error.empty()) std::abort();
  if (read) {
    int line = 0;
    for (const display::Step& step : script.steps) {
      if (step.line <= line) std::abort();
      line = step.line;
    }
    // The same text parsed from memory gives the same steps.
    display::Script again;
    again.name = script.name;
    std::string error_again;
    if (!display::parse_script({reinterpret_cast<const char*>(data), size}, again, error_again) ||
        again.steps.size() != script.steps.size())
      std::abort();
  }
  return 0;
}
