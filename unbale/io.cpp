// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Archive input, password decoding and the output block.
#include "unbale/io.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "unbale/messages.h"
#include "unbale/runs.h"
#include "unbale/state.h"

namespace unbale {

Archive archive;
OutputBlock output_block;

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

int next_archive_byte() {
  while (archive.input_left <= 0)
    if (fill_input() < 0) return kEnd;
  --archive.input_left;
  return archive.input_buffer[archive.input_pos++];
}

namespace {

// The member's bytes that lie in the input buffer.
void take_window(PackedInput& in) {
  const int64_t left = archive.input_left > 0 ? archive.input_left : 0;
  in.p = archive.input_buffer + archive.input_pos;
  in.avail = uint32_t(left < int64_t(archive.packed_left) ? left : int64_t(archive.packed_left));
  in.behind = archive.packed_left - in.avail;
}

bool refill_from_archive(PackedInput& in) {
  end_archive_input(in);
  if (archive.packed_left == 0) return false;
  if (archive.input_left <= 0 && fill_input() < 0) return false;
  take_window(in);
  return in.avail > 0;
}

void read_beyond_archive(PackedInput& in, uint8_t* to, std::size_t count) {
  end_archive_input(in);
  read_header_bytes(to, count);
  in.overran = true;
  take_window(in);
}

}  // namespace

PackedInput archive_input() {
  PackedInput in;
  in.refill = refill_from_archive;
  in.read_beyond = read_beyond_archive;
  take_window(in);
  return in;
}

void end_archive_input(PackedInput& in) {
  const int taken = int(in.p - (archive.input_buffer + archive.input_pos));
  archive.input_pos += taken;
  archive.input_left = int16_t(archive.input_left - taken);
  archive.packed_left -= uint32_t(taken);
  in.p = archive.input_buffer + archive.input_pos;
}

// Byte i of a member's packed data is combined with key character i mod L, across
// refills; header bytes lie beyond packed_left and are never touched.
void apply_password() {
  const std::string& key = options.password_key;
  if (archive.key_pos < 0 || key.empty()) return;
  int64_t n = std::min<int64_t>(archive.input_left, archive.packed_left);
  if (n <= 0) return;
  std::size_t k = std::size_t(archive.key_pos) % key.size();
  uint8_t* p = archive.input_buffer + archive.input_pos;
  for (int64_t i = 0; i < n; ++i) {
    p[i] ^= uint8_t(key[k]);
    if (++k == key.size()) k = 0;
  }
  archive.key_pos = int(k);
}

// The block is made once: a program run again in the same process keeps it.
bool allocate_output_block() {
  if (output_block.data != nullptr) return true;
  for (uint32_t p = kLargestBlockParagraphs; p >= kSmallestBlockParagraphs; p -= kBlockParagraphStep) {
    const uint32_t limit = p * kParagraph;
    uint8_t* block = new (std::nothrow) uint8_t[limit + kBlockSpare];
    if (block != nullptr) {
      std::memset(block, 0, limit + kBlockSpare);
      output_block.data = block;
      output_block.limit = limit;
      return true;
    }
  }
  return false;
}

}  // namespace unbale
