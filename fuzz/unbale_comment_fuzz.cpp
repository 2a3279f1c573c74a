// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The comment lookup in the tail of an archive; afterwards the input must stand at the
// archive's start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "unbale/io.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string path = fuzz::put_file("NOTE.ARC", {data, size});
  fuzz::reset_extractor();
  if (!fuzz::open_archive(path)) return 0;
  archive.archive_pos = 123;
  show_comment(uint32_t(size));
  if (archive.archive_pos != 0 || archive.input_left != 0) std::abort();
  if (size > 0 && next_archive_byte() != data[0]) std::abort();
  fuzz::close_extractor_files();
  return 0;
}
