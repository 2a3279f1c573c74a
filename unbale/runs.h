// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Writing decoded bytes into the output block: the run-length rule of methods 3, 4, 6
// and 8, and the writing of a whole string.
//
// Run-length rule: a byte other than the repeat marker 0x90 stands for itself; the
// marker is followed by a count c: 0 stands for the marker byte itself, 1 for nothing,
// 2 to 255 for c - 1 more copies of the last byte written (which may be a marker that a
// count of 0 wrote). The writer's flag pending carries a marker across calls and flushes.
#pragma once
#include <cstdint>
#include <algorithm>
#include <bit>
#include <cstring>

#include "unbale/outputs.h"

namespace unbale {

constexpr uint8_t kRepeatMarker = 0x90;

// Copies a string of n bytes; one of up to 16 as one 16-byte move, for which every place
// a string is copied from or to has kStringMoveRoom bytes of room behind it. The two
// places may overlap only with from in front of to.
constexpr uint32_t kStringMoveRoom = 16;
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

// The output block's sizes, in paragraphs of 16 bytes: the largest block is asked for
// first, a smaller one when memory is short.
constexpr uint32_t kParagraph = 16;
constexpr uint32_t kLargestBlockParagraphs = 3968;
constexpr uint32_t kSmallestBlockParagraphs = 896;
constexpr uint32_t kBlockParagraphStep = 128;
// Room behind the block's limit, 17 paragraphs: the limit is tested only after a whole
// run (up to 254 copies of a byte), a string of up to 16 bytes moved in one piece, or
// four lookups of the wide squeeze table (16 bytes), each begun below the limit.
constexpr uint32_t kLongestRun = 254;
constexpr uint32_t kBlockSpare = 17 * kParagraph;
static_assert(kBlockSpare >= kLongestRun + kStringMoveRoom);

// The writer of a member's bytes into the output block, which it owns while the member
// is decoded: the position, the run-length flag, the CRC and the count of the bytes
// flushed so far. The byte just before start holds the last byte of the block flushed
// last (0 before the first), so the byte before pos is always the last byte written, the
// one a run repeats. A flush takes the CRC and hands the block to the member's output;
// the output ends at the header's length, whatever the method: what a decoder makes
// beyond it (a crunched stream can run on past its last real byte) is neither checked
// nor written, and the CRC then tells whether the member is whole.
//
// A run is stored in one go into the room behind the limit, and the limit is tested
// after every byte and run. The writer may also stop at the length (stop_at_length):
// where a byte, a run or a group of bytes reaches it, the output is cut back to it and
// ends (full), before the block is written.
struct RunWriter {
  // The fields of the inner loops first.
  uint8_t* block;
  uint32_t pos;
  uint32_t limit;        // the end of the block, or the place of the length
  bool pending = false;  // a repeat marker waits for its count
  bool full = false;
  uint32_t start;        // where the member's bytes begin in the block
  uint32_t block_limit;  // the end of the block's data
  uint64_t header_length;
  uint64_t stop = UINT64_MAX;
  uint64_t flushed = 0;  // bytes handed to the output
  uint16_t crc = 0;      // CRC-16 of the bytes flushed
  MemberOutput* destination;

  RunWriter(uint8_t* data, uint32_t data_limit, uint32_t first, uint64_t length, MemberOutput& to)
      : block(data), pos(first), limit(data_limit), start(first), block_limit(data_limit),
        header_length(length), destination(&to) {
    block[start - 1] = 0;
  }
  void stop_at_length() {
    stop = header_length;
    set_limit();
    full = written() >= stop;
  }
  uint64_t written() const { return flushed + (pos - start); }
  void set_limit() {
    limit = block_limit;
    const uint64_t room = stop - flushed;
    if (room < limit - start) limit = uint32_t(start + room);
  }
  void flush();
  void check() {
    if (pos < limit) return;
    if (written() >= stop) {
      pos = uint32_t(start + (stop - flushed));
      full = true;
      return;
    }
    flush();
    set_limit();
  }
  // A byte written as it is.
  void put_plain(uint8_t b) {
    block[pos++] = b;
    check();
  }
  // A byte of run-length encoded data.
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
};

}  // namespace unbale
