// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// One member's packed data through decode_member with a method of this target
// (FUZZ_METHOD_A or FUZZ_METHOD_B, chosen by bit 0 of the first byte). Bits 1 to 6 of
// that byte give a number of bytes behind the member's data that belong to the next
// member, so a decoder that reads past its data is seen. The second byte times 16 is the
// number of the member's bytes that end the block read with its header, so the data
// crosses a refill of the input there (0: the member starts a block). The rest is the
// packed data.
// Afterwards the input must stand behind the member's data, or on its last byte after a
// squeezed member (the header search passes over that byte).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "unbale/io.h"
#include "unbale/methods.h"
#include "unbale/state.h"

namespace {

// Where the next read would come from, as an offset in the file.
int64_t input_offset() {
  using namespace unbale;
  int64_t position = 0;
  dos::seek(archive.archive_handle, 0, dos::kFromCurrent, position);
  const int64_t left = archive.input_left > 0 ? archive.input_left : 0;
  return int64_t(position) - left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  if (size < 2) return 0;
  const int method = (data[0] & 1) ? FUZZ_METHOD_B : FUZZ_METHOD_A;
  const std::size_t behind = (data[0] >> 1) & 0x3F;
  const std::size_t lead = kInputSize - std::size_t(data[1]) * 16;
  const std::size_t stream = size - 2;
  const std::size_t packed = stream > behind ? stream - behind : 0;
  std::vector<uint8_t> file(lead, 0x1A);  // as if headers filled the block up to here
  file.insert(file.end(), data + 2, data + size);
  const std::string path = fuzz::put_file("MEMBER.ARC", file);
  fuzz::reset_extractor();
  options.test_mode = true;
  options.scan_disk_calls = true;
  if (!fuzz::open_archive(path)) return 0;
  fill_input();
  archive.input_pos = int(lead);
  archive.input_left = int16_t(archive.input_left - int(lead));
  archive.member_header.method = uint8_t(method);
  std::snprintf(archive.member_header.name, sizeof archive.member_header.name, "M%d.BIN", method);
  archive.member_header.packed_size = uint32_t(packed);
  archive.member_header.unpacked_size = UINT32_MAX;  // the decoders run to the end of the data
  archive.archive_pos = uint32_t(lead + packed);
  target.output.write = write_nothing;
  target.output.scan_disk_calls = true;
  bool ended = false;
  try {
    decode_member();
  } catch (const fuzz::FatalExit&) {
    ended = true;
  }
  if (!ended) {
    const int64_t at = input_offset();
    const int64_t end = int64_t(lead + packed);
    const bool behind_member = at == end;
    const bool on_last_byte = method == 4 && packed > 0 && at == end - 1;
    // A squeezed member whose count and tree run past its packed size is left at its end
    // by a seek; any other stop must be one of the two places.
    if (!behind_member && !on_last_byte) std::abort();
  }
  fuzz::close_extractor_files();
  return 0;
}
