// Archive input, password decoding, the output block, its flush and CRC-16/ARC.
#include "unbale/exit_codes.h"
#include "unbale/io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "unbale/messages.h"
#include "unbale/state.h"

namespace unbale {

Archive archive;
Member member;
Output output;

int fill_input() {
  std::size_t got = 0;
  Archive& a = archive;
  int err = dos::read(a.archive_handle, std::span<uint8_t>(a.input_buffer, kInputSize), got);
  a.input_pos = 0;
  if (err != dos::kOk || got == 0) {
    a.input_left = -1;
    return -1;
  }
  a.input_left = int16_t(got);
  apply_password();
  return int(got);
}

// The counted read when the buffer is empty or the member's data has ended.
int next_packed_byte_refill() {
  if (member.packed_left == 0) return kEnd;
  while (archive.input_left <= 0)
    if (fill_input() < 0) return kEnd;
  return next_packed_byte();
}

int next_archive_byte() {
  while (archive.input_left <= 0)
    if (fill_input() < 0) return kEnd;
  --archive.input_left;
  return archive.input_buffer[archive.input_pos++];
}

bool MemberBytes::more() {
  sync();
  if (member.packed_left == 0) return false;
  if (archive.input_left <= 0 && fill_input() < 0) return false;
  p = archive.input_buffer + archive.input_pos;
  avail = available();
  return avail > 0;
}

// Byte i of a member's packed data is combined with key character i mod L, across
// refills; header bytes lie beyond packed_left and are never touched.
void apply_password() {
  const std::string& key = options.password_key;
  if (member.key_pos < 0 || key.empty()) return;
  int64_t n = std::min<int64_t>(archive.input_left, member.packed_left);
  if (n <= 0) return;
  std::size_t k = std::size_t(member.key_pos) % key.size();
  uint8_t* p = archive.input_buffer + archive.input_pos;
  for (int64_t i = 0; i < n; ++i) {
    p[i] ^= uint8_t(key[k]);
    if (++k == key.size()) k = 0;
  }
  member.key_pos = int(k);
}

// The block is asked for in paragraphs of 16 bytes: P for the data, 17 more for the room
// behind the limit; a smaller block is taken when memory is short. The block is made
// once: a program run again in the same process keeps it.
bool allocate_output_block() {
  if (output.output_block != nullptr) return true;
  for (uint32_t p = 3968; p >= 896; p -= 128) {
    uint8_t* block = new (std::nothrow) uint8_t[16 * (p + 17)];
    if (block != nullptr) {
      std::memset(block, 0, 16 * (p + 17));
      output.output_block = block;
      output.output_limit = 16 * p;
      return true;
    }
  }
  return false;
}

// A member's output ends at the length in its header, whatever its method: what a
// decoder makes beyond it (a crunched stream can run on past its last real byte) is
// neither checked nor written, and the CRC then tells whether the member is whole.
void flush_output() {
  Output& o = output;
  const uint64_t length = archive.member_header.unpacked_size;
  const uint64_t room = member.member_length < length ? length - member.member_length : 0;
  const uint32_t n = uint32_t(std::min<uint64_t>(o.output_pos - o.output_start, room));
  member.member_crc = crc16_update(o.output_block + o.output_start, n, member.member_crc);
  member.member_length += n;
  // The byte before output_start is the last byte of the previous block, so that an
  // instruction split between two blocks is still seen.
  if (options.scan_disk_calls) disk_call_scan(o.output_block + o.output_start - 1, n + 1);
  if (o.output_pos == o.output_start) return;
  o.output_block[o.output_start - 1] = o.output_block[o.output_pos - 1];
  o.output_pos = o.output_start;
  if (n == 0) return;
  std::span<const uint8_t> block(o.output_block + o.output_start, n);
  if (target.output_handle == kConsoleHandle && options.paged) {
    paged_display(block);
    return;
  }
  std::size_t put = write_to(target.output_handle, block);
  if (put < n && options.output_mode == kExtract) {
    discard_output_file();
    fatal_error(kExitWriteFailed, "Disk full file: ", target.output_path);
  }
}

// The file being written never takes its name: a file of that name stays as it was.
void discard_output_file() {
  if (!target.output_file_open) return;
  dos::discard(target.output_handle);
  target.output_file_open = false;
}

// CRC-16/ARC: polynomial 0x8005 taken least significant bit first (0xA001), initial
// value 0, no final exclusive-or. Eight tables let the fast form take 8 bytes a step.
namespace {

using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = uint16_t(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
    t[0][i] = c;
  }
  for (int i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t[s][i] = uint16_t((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();
static_assert(crc_tables[0][1] == 0xC0C1 && crc_tables[0][7] == 0xC241);

}  // namespace

const uint16_t* crc_table() { return crc_tables[0].data(); }

uint16_t crc16_reference(const uint8_t* data, std::size_t length, uint16_t crc) {
  for (std::size_t i = 0; i < length; ++i)
    crc = uint16_t((crc >> 8) ^ crc_tables[0][(crc ^ data[i]) & 0xFF]);
  return crc;
}

uint16_t crc16_update(const uint8_t* data, std::size_t length, uint16_t crc) {
  const auto& t = crc_tables;
  while (length >= 8) {
    const uint32_t lo = uint32_t(data[0] | (data[1] << 8)) ^ crc;
    crc = uint16_t(t[7][lo & 0xFF] ^ t[6][lo >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^
                   t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    data += 8;
    length -= 8;
  }
  while (length-- > 0) crc = uint16_t((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
  return crc;
}

}  // namespace unbale
