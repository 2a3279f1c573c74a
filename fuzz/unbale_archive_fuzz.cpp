// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The whole handling of one archive, as "unbale -t" (test mode, with the disk-call scan)
// or "unbale -vv" (list mode, with the makers) runs it: comment, header search, every
// member through the driver and its decoder, the test totals.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string path = fuzz::put_archive("FUZZ.ARC", {data, size});
  fuzz::reset_extractor();
#if FUZZ_LIST_MODE
  options.output_mode = kList;
  options.no_prompt = true;
  options.show_maker = true;
#else
  options.test_mode = true;
  options.scan_disk_calls = true;
#endif
  try {
    process_archive(path, uint32_t(fuzz::kArchiveLead + size));
  } catch (const fuzz::FatalExit&) {
  }
  fuzz::close_extractor_files();
  return 0;
}
