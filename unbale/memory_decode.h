// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// One member decoded from a block of memory, without an archive file: for tests, fuzz
// targets and benchmarks, and for any caller that holds a member's packed bytes.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "unbale/decoders.h"

namespace unbale {

struct MemoryDecodeOptions {
  std::string_view password;    // empty: none; otherwise taken as it stands
  bool plain = false;           // the straightforward form of the method's decoder
  // The output block's limit in bytes, 0 for the largest block; a smaller one (down to
  // one byte behind where the method's bytes begin) makes flushes fall inside strings
  // and runs.
  uint32_t block_limit = 0;
};

struct MemoryMember {
  std::vector<uint8_t> bytes;  // the output, ended at the header's length
  uint16_t crc = 0;            // CRC-16/ARC of bytes
  Decoded verdict = Decoded::done;
  bool overran = false;        // a squeezed tree ran past the packed bytes
};

// Decodes packed bytes by a method of a header (1 to 11) whose unpacked length is length.
// A method without a decoder gives no bytes and the verdict abandoned.
MemoryMember decode_memory(int method, std::span<const uint8_t> packed, uint32_t length,
                           const MemoryDecodeOptions& options = {});

}  // namespace unbale
