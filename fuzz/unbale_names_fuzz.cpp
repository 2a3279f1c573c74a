// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A list file of name patterns, read as "@FILE" on the command line reads it, and each
// pattern matched against member names: the patterns themselves and a few fixed names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string path = fuzz::put_file("NAMES.LST", {data, size});
  fuzz::reset_extractor();
  try {
    read_list_file(path);
  } catch (const fuzz::FatalExit&) {
  }
  if (options.name_count > kMaxNames || int(options.name_table.size()) != options.name_count) std::abort();
  static const char* const kNames[] = {"FOO.C", "FOO", "A.B.C", "", ".", "READ.ME", "X.TXT"};
  for (const std::string& pattern : options.name_table) {
    if (pattern.size() > 12) std::abort();
    for (const char* name : kNames) (void)match_name(name, pattern);
    for (const std::string& other : options.name_table) (void)match_name(other, pattern);
  }
  return 0;
}
