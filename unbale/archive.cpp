// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The ARC format as read: member headers, passing over members, the comment trailer.
#include <cstring>
#include <optional>
#include <string>

#include "unbale/exit_codes.h"
#include "unbale/io.h"
#include "unbale/listing.h"
#include "unbale/messages.h"
#include "unbale/state.h"

namespace unbale {

namespace {

constexpr int kMarker = 0x1A;
constexpr int kFirstNonMethod = 12;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void archive_ended() {
  report(archive.archive_path, " - error in archive.");
  tally.member_failed();
}

}  // namespace

void read_header_bytes(uint8_t* destination, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    int b = next_archive_byte();
    if (b == kEnd) fatal_error(kExitArchiveEnded, archive.archive_path, " - error in archive.");
    destination[i] = uint8_t(b);
  }
}

// Bytes in front of a marker, and a marker followed by a byte that is no method, are
// passed over without a message: an archive may have a program in front of it, and
// damaged data between members is passed over up to the next marker.
bool read_header() {
  int method;
  for (;;) {
    int b;
    do {
      b = next_archive_byte();
      if (b == kEnd) {
        archive_ended();
        return false;
      }
      ++archive.archive_pos;
    } while (b != kMarker);
    do {
      method = next_archive_byte();
      if (method == kEnd) {
        archive_ended();
        return false;
      }
      ++archive.archive_pos;
    } while (method == kMarker);
    if (method < kFirstNonMethod) break;
  }
  archive.header_pos = archive.archive_pos - 2;
  if (method == 0) {
    if (listing.list_header_shown) list_totals();
    return false;
  }
  uint8_t raw[27] = {};
  MemberHeader& m = archive.member_header;
  if (method == 1) {
    read_header_bytes(raw, 23);
    archive.archive_pos += 23;
  } else {
    read_header_bytes(raw, 27);
    archive.archive_pos += 27;
  }
  std::memcpy(m.name, raw, 13);
  m.packed_size = le32(raw + 13);
  m.file_date = le16(raw + 17);
  m.file_time = le16(raw + 19);
  m.stored_crc = le16(raw + 21);
  if (method == 1) {
    m.method = 2;
    m.unpacked_size = m.packed_size;
  } else {
    m.method = uint8_t(method);
    m.unpacked_size = le32(raw + 23);
  }
  if (std::memchr(m.name, 0, 13) == nullptr) m.name[12] = 0;
  return true;
}

// Moves the input on by count bytes of the current member's data, within the buffer
// when they lie in it, otherwise by a seek to archive.archive_pos, the byte behind the member.
void skip_input(int64_t count) {
  if (count >= 0 && int64_t(archive.input_left) >= count) {
    archive.input_pos += int(count);
    archive.input_left = int16_t(archive.input_left - count);
    return;
  }
  int64_t position;
  dos::seek(archive.archive_handle, int64_t(archive.archive_pos), dos::kFromStart, position);
  archive.input_pos = 0;
  archive.input_left = 0;
}

void skip_member() { skip_input(archive.member_header.packed_size); }

// The trailer is the mark "ZR" 0xAA 0x55 and a 32-bit offset F within the last 1,032
// bytes of the file; F points 32 bytes into a 36-byte record whose first 32 bytes hold
// the comment and whose last byte must be 0.
std::optional<std::string> read_comment(uint32_t archive_size) {
  std::optional<std::string> comment;
  const uint32_t n = archive_size < 1032 ? archive_size : 1032;
  int64_t position;
  std::size_t got = 0;
  if (n >= 74 && dos::seek(archive.archive_handle, -int64_t(n), dos::kFromEnd, position) == dos::kOk &&
      dos::read(archive.archive_handle, std::span<uint8_t>(archive.input_buffer, n), got) == dos::kOk) {
    static const uint8_t kMark[4] = {'Z', 'R', 0xAA, 0x55};
    int64_t found = -1;
    for (std::size_t i = 0; i + 8 <= got; ++i)
      if (std::memcmp(archive.input_buffer + i, kMark, 4) == 0) found = int64_t(i);
    if (found >= 0) {
      const int32_t start = int32_t(le32(archive.input_buffer + found + 4) - 32u);
      uint8_t record[36];
      std::size_t record_got = 0;
      if (start >= 0 && dos::seek(archive.archive_handle, start, dos::kFromStart, position) == dos::kOk &&
          dos::read(archive.archive_handle, std::span<uint8_t>(record, 36), record_got) == dos::kOk &&
          record_got == 36 && record[35] == 0) {
        record[32] = 0;
        comment = reinterpret_cast<const char*>(record);
      }
    }
  }
  dos::seek(archive.archive_handle, 0, dos::kFromStart, position);
  archive.archive_pos = 0;
  archive.input_pos = 0;
  archive.input_left = 0;
  return comment;
}

void show_comment(uint32_t archive_size) {
  if (const auto comment = read_comment(archive_size)) {
    write_message(" - ");
    write_message(*comment);
  }
  new_line();
}

}  // namespace unbale
