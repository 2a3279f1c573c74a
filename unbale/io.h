// Archive input, the output block and CRC-16/ARC. One archive and one member are
// handled at a time, through the three records below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dos.h"
#include "unbale/state.h"

namespace unbale {

constexpr int kInputSize = 30720;

// The archive being read: its file, the input buffer that headers and packed data come
// through, and the current member's header.
struct Archive {
  std::string archive_path;
  dos::Handle archive_handle = -1;
  // Offset in the archive, counted by the program: after a header has been read and its
  // packed size added, the byte behind the member's packed data. An archive may lie
  // behind other data anywhere in a large file, so the offset has 64 bits.
  uint64_t archive_pos = 0;
  uint64_t header_pos = 0;  // where the marker of the header read last lies
  MemberHeader member_header;
  uint8_t input_buffer[kInputSize] = {};
  int input_pos = 0;       // index of the next unread byte in input_buffer
  int16_t input_left = 0;  // unread bytes; -1 after a read that delivered nothing
};
extern Archive archive;

// The decoding of the current member: what is left of its packed data, the password's
// place, the CRC so far and the run-length flag. Set afresh for every member.
struct Member {
  uint32_t packed_left = 0;     // packed bytes not yet taken by a counted read
  int key_pos = -1;             // next password character; -1: no decoding
  uint16_t member_crc = 0;      // CRC-16 of the bytes flushed so far
  uint64_t member_length = 0;   // bytes flushed so far
  bool repeat_pending = false;  // a repeat marker waits for its count
  uint8_t disk_call_flags = 0;  // bit 0: interrupt 13h seen; bit 1: interrupt 26h
};
extern Member member;

// The output block, allocated once at start-up. Its layout for a member is set by the
// member's method (methods.h): the byte just before output_start holds the last byte of
// the block flushed last (0 before the first), so the byte before output_pos is always
// the last byte written, the one a run repeats. Behind output_limit the block has 272
// bytes of room for a run of up to 254 bytes stored before the next limit test.
struct Output {
  uint8_t* output_block = nullptr;
  uint32_t output_limit = 0;
  uint32_t output_start = 2;
  uint32_t output_pos = 2;
};
extern Output output;

constexpr int kEnd = -1;  // what the reads return at the end of the data

int fill_input();
int next_archive_byte();  // uncounted read: a byte 0..255 or kEnd
int next_packed_byte_refill();
void apply_password();

// The counted read of the member's packed data: a byte 0..255 or kEnd.
inline int next_packed_byte() {
  if (member.packed_left != 0 && archive.input_left > 0) {
    --member.packed_left;
    --archive.input_left;
    return archive.input_buffer[archive.input_pos++];
  }
  return next_packed_byte_refill();
}

// The bytes of the current member that lie in the input buffer, for decoders that read
// the buffer directly; nothing behind the member's packed data is ever taken.
struct MemberBytes {
  const uint8_t* p = archive.input_buffer + archive.input_pos;
  uint32_t avail = 0;  // bytes from p on that belong to the member

  MemberBytes() : avail(available()) {}
  // Gives the bytes taken back to the counts.
  void sync() {
    const int taken = int(p - (archive.input_buffer + archive.input_pos));
    archive.input_pos += taken;
    archive.input_left = int16_t(archive.input_left - taken);
    member.packed_left -= uint32_t(taken);
  }
  // Makes avail non-zero; false at the end of the member's data or of the archive.
  bool more();
  // The next byte, or kEnd.
  [[gnu::always_inline]] int take() {
    if (avail == 0 && !more()) return kEnd;
    --avail;
    return *p++;
  }

 private:
  static uint32_t available() {
    const int64_t left = archive.input_left > 0 ? archive.input_left : 0;
    return uint32_t(left < int64_t(member.packed_left) ? left : int64_t(member.packed_left));
  }
};

bool allocate_output_block();  // false when not even the smallest block is available
void flush_output();
void discard_output_file();

inline void put_byte(uint8_t b) {
  output.output_block[output.output_pos++] = b;
  if (output.output_pos >= output.output_limit) flush_output();
}

const uint16_t* crc_table();  // 256 entries: entry i is the CRC of the byte i from 0
uint16_t crc16_update(const uint8_t* data, std::size_t length, uint16_t crc);
// The straightforward byte-at-a-time form of the same CRC, to check faster forms by.
uint16_t crc16_reference(const uint8_t* data, std::size_t length, uint16_t crc);

}  // namespace unbale
