// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Archive input and the output block. One archive is read at a time, through the
// record below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dos.h"
#include "unbale/crc16.h"
#include "unbale/packed_input.h"
#include "unbale/state.h"

namespace unbale {

constexpr int kInputSize = 30720;

// The archive being read: its file, the input buffer that headers and packed data come
// through, the current member's header, and what is left of its packed data.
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
  uint32_t packed_left = 0;  // the member's packed bytes not yet taken
  int key_pos = -1;          // next password character; -1: no decoding
};
extern Archive archive;

// The output block, allocated once at start-up, with kBlockSpare bytes of room behind
// its limit (runs.h).
struct OutputBlock {
  uint8_t* data = nullptr;
  uint32_t limit = 0;
};
extern OutputBlock output_block;

int fill_input();
int next_archive_byte();  // uncounted read: a byte 0..255 or kEnd
void apply_password();

// The current member's packed data as an input: the bytes in the input buffer, refilled
// from the archive file; nothing behind the member's data is ever taken but by
// read_beyond, which reads like a header and ends the program where the archive ends.
PackedInput archive_input();
// Gives the bytes that the input took back to the archive's counts.
void end_archive_input(PackedInput& in);

bool allocate_output_block();  // false when not even the smallest block is available

}  // namespace unbale
