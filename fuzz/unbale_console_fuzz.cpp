// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The whole handling of one archive in console mode with the paged display, as
// "unbale -cm ARCHIVE" runs it. Standard output goes to the null device; the answers to
// the prompts come from a file of spaces and Enter keys, read again from its start for
// every input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  static const bool redirected = [] {
    std::vector<uint8_t> answers;
    for (int i = 0; i < 20000; ++i) answers.push_back(i % 3 == 2 ? '\r' : ' ');
    const std::string keys = fuzz::put_file("ANSWERS", answers);
    const int in = ::open(keys.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) std::abort();
    ::close(in);
    ::close(out);
    return true;
  }();
  (void)redirected;
  ::lseek(0, 0, SEEK_SET);
  const std::string path = fuzz::put_archive("FUZZ.ARC", {data, size});
  fuzz::reset_extractor();
  options.output_mode = kConsole;
  options.no_prompt = true;
  options.paged = true;
  try {
    process_archive(path, uint32_t(fuzz::kArchiveLead + size));
  } catch (const fuzz::FatalExit&) {
  }
  fuzz::close_extractor_files();
  return 0;
}
