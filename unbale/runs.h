// Writing decoded bytes into the output block: the run-length rule of methods 3, 4, 6
// and 8, and the writing of a whole string.
//
// Run-length rule: a byte other than the repeat marker 0x90 stands for itself; the
// marker is followed by a count c: 0 stands for the marker byte itself, 1 for nothing,
// 2 to 255 for c - 1 more copies of the last byte written (which may be a marker that a
// count of 0 wrote). The flag repeat_pending carries a marker across calls and flushes.
#pragma once
#include <cstdint>
#include <algorithm>
#include <bit>
#include <cstring>

#include "unbale/io.h"

namespace unbale {

constexpr uint8_t kRepeatMarker = 0x90;

// Copies a string of n bytes; one of up to 16 as one 16-byte move, for which every place
// a string is copied from or to has 16 bytes of room behind it. The two places may
// overlap only with from in front of to.
inline void copy_string(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n <= 16) {
    uint8_t part[16];
    std::memcpy(part, from, 16);
    std::memcpy(to, part, 16);
  } else {
    std::memmove(to, from, n);
  }
}

// Whether the first n (at most 16) of the 16 bytes from s hold a repeat marker. In each
// half, the lowest byte that the test flags is a marker; flags above it may be false.
inline bool short_string_has_marker(const uint8_t* s, uint32_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  for (uint32_t half = 0; half < n; half += 8) {
    uint64_t x;
    std::memcpy(&x, s + half, 8);
    x ^= kOnes * kRepeatMarker;
    const uint64_t flags = (x - kOnes) & ~x & kHighs;
    if (flags != 0 && half + uint32_t(std::countr_zero(flags)) / 8 < n) return true;
  }
  return false;
}

// The rule over the output block, with the position and the flag held in the writer
// while it works (done() gives them back); a run of up to 254 copies is stored in one go
// into the room behind the limit, and the limit is tested after every byte and run. The
// output may be bounded to a length: where a byte, a run or a group of bytes reaches it,
// the output is cut back to it and ends (full), before the block is written.
struct RunWriter {
  uint8_t* block = output.output_block;
  uint32_t pos = output.output_pos;
  uint32_t limit = output.output_limit;  // the end of the block, or the place of the length
  bool pending = member.repeat_pending;
  uint64_t length = UINT64_MAX;
  bool full = false;

  RunWriter() = default;
  explicit RunWriter(uint64_t bound) : length(bound) {
    set_limit();
    full = written() >= length;
  }
  uint64_t written() const { return member.member_length + (pos - output.output_start); }
  void set_limit() {
    limit = output.output_limit;
    const uint64_t room = length - member.member_length;
    if (room < limit - output.output_start) limit = uint32_t(output.output_start + room);
  }
  void check() {
    if (pos < limit) return;
    if (written() >= length) {
      pos = uint32_t(output.output_start + (length - member.member_length));
      full = true;
      return;
    }
    output.output_pos = pos;
    flush_output();
    pos = output.output_pos;
    set_limit();
  }
  void put(uint8_t b) {
    if (!pending) {
      if (b == kRepeatMarker) {
        pending = true;
        return;
      }
      block[pos++] = b;
    } else {
      pending = false;
      if (b == 0) {
        block[pos++] = kRepeatMarker;
      } else if (b > 1) {
        std::memset(block + pos, block[pos - 1], b - 1u);
        pos += b - 1u;
      } else {
        return;
      }
    }
    check();
  }
  // A decoded string of n bytes, through the rule when runs is set; otherwise moved in
  // pieces that end at the limit. A string of up to 16 bytes that ends below the limit
  // is one 16-byte move.
  void write(const uint8_t* s, uint32_t n, bool runs) {
    if (n <= 16 && pos + n < limit && !(runs && (pending || short_string_has_marker(s, n)))) {
      copy_string(block + pos, s, n);
      pos += n;
      return;
    }
    write_long(s, n, runs);
  }
  void write_long(const uint8_t* s, uint32_t n, bool runs);
  void done() {
    output.output_pos = pos;
    member.repeat_pending = pending;
  }
};

// One byte of run-length encoded data.
inline void put_unpacked_byte(uint8_t b) {
  RunWriter out;
  out.put(b);
  out.done();
}

}  // namespace unbale
