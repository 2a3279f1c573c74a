// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// One archive through the collection commands: converted into a tar in the scratch
// folder (every member decoded, checked and written, damaged ones under their mark), then
// read again for its JSON line, which must be valid UTF-8 whatever the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "unbale/convert.h"
#include "unbale/inventory.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string path = fuzz::put_archive("FUZZ.ARC", {data, size});
  const FoundArchive found{path, fuzz::kArchiveLead + size};
  fuzz::reset_extractor();
  try {
    Conversion conversion;
    begin_conversion(conversion, "tar", fuzz::scratch_dir());
    convert_archive(conversion, found, [] {});
  } catch (const fuzz::FatalExit&) {
  }
  fuzz::close_extractor_files();
  std::vector<MemberRecord> members;
  const ArchiveRecord record =
      read_archive(path, found.size, false, [&](const MemberRecord& m, std::span<const uint8_t>) { members.push_back(m); });
  fuzz::close_extractor_files();
  const std::string line = inventory_line(record, members);
  // One object on one line, that a JSON reader takes (it refuses text that is not UTF-8).
  if (line.find('\n') != std::string::npos || !nlohmann::json::accept(line)) std::abort();
  return 0;
}
