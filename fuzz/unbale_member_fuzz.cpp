// One member's packed data through decode_member with a method of this target
// (FUZZ_METHOD_A or FUZZ_METHOD_B, chosen by bit 0 of the first byte). Bits 1 to 6 of
// that byte give a number of bytes behind the member's data that belong to the next
// member, so a decoder that reads past its data is seen; the rest is the packed data.
// Afterwards the input must stand behind the member's data, or on its last byte after a
// squeezed member (the header search passes over that byte).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "unbale/io.h"
#include "unbale/methods.h"
#include "unbale/state.h"

namespace {

// Where the next read would come from, as an offset in the file.
int64_t input_offset() {
  using namespace unbale;
  uint32_t position = 0;
  dos::seek(archive_handle, 0, dos::kFromCurrent, position);
  const int64_t left = input_left > 0 ? input_left : 0;
  return int64_t(position) - left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  if (size == 0) return 0;
  const int method = (data[0] & 1) ? FUZZ_METHOD_B : FUZZ_METHOD_A;
  const std::size_t behind = (data[0] >> 1) & 0x3F;
  const std::size_t stream = size - 1;
  const std::size_t packed = stream > behind ? stream - behind : 0;
  const std::string path = fuzz::put_file("MEMBER.ARC", {data + 1, stream});
  fuzz::reset_extractor();
  test_mode = true;
  scan_disk_calls = true;
  if (!fuzz::open_archive(path)) return 0;
  member_header.method = uint8_t(method);
  std::snprintf(member_header.name, sizeof member_header.name, "M%d.BIN", method);
  member_header.packed_size = uint32_t(packed);
  archive_pos = uint32_t(packed);
  output_handle = message_output;  // the null device
  bool ended = false;
  try {
    decode_member();
  } catch (const fuzz::FatalExit&) {
    ended = true;
  }
  if (!ended) {
    const int64_t at = input_offset();
    const bool behind_member = at == int64_t(packed);
    const bool on_last_byte = method == 4 && packed > 0 && at == int64_t(packed) - 1;
    // A squeezed member whose count and tree run past its packed size is left at its end
    // by a seek; any other stop must be one of the two places.
    if (!behind_member && !on_last_byte) std::abort();
  }
  fuzz::close_extractor_files();
  return 0;
}
