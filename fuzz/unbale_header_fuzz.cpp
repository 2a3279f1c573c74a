// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The header search and reader over an archive, every member passed over unread.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "unbale/io.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string path = fuzz::put_archive("HEAD.ARC", {data, size});
  fuzz::reset_extractor();
  if (!fuzz::open_archive(path)) return 0;
  try {
    while (read_header()) {
      // As the archive loop does.
      archive.archive_pos += archive.member_header.packed_size;
      skip_member();
    }
  } catch (const fuzz::FatalExit&) {
  }
  fuzz::close_extractor_files();
  return 0;
}
