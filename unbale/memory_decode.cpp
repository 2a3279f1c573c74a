// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A member decoded from memory: the packed bytes are one input window, the output block
// is the caller's own and the output collects the bytes.
#include "unbale/memory_decode.h"

#include <algorithm>
#include <cstring>

#include "unbale/methods.h"
#include "unbale/outputs.h"
#include "unbale/packed_input.h"
#include "unbale/runs.h"

namespace unbale {
namespace {

bool no_more(PackedInput&) { return false; }

// Nothing lies behind the bytes in memory: a tree that reaches beyond them reads zeros.
void zeros_beyond(PackedInput& in, uint8_t* to, std::size_t count) {
  std::memset(to, 0, count);
  in.overran = true;
}

}  // namespace

MemoryMember decode_memory(int method, std::span<const uint8_t> packed, uint32_t length,
                           const MemoryDecodeOptions& options) {
  MemoryMember result;
  const Method& m = method_info(method == 1 ? 2 : method);
  if (m.decode == nullptr) {
    result.verdict = Decoded::abandoned;
    return result;
  }
  if (packed.empty()) return result;
  // Byte i of the packed data is combined with key character i mod L.
  std::vector<uint8_t> decoded;
  if (!options.password.empty()) {
    decoded.assign(packed.begin(), packed.end());
    for (std::size_t i = 0; i < decoded.size(); ++i) decoded[i] ^= uint8_t(options.password[i % options.password.size()]);
    packed = decoded;
  }
  constexpr uint32_t kLargest = kLargestBlockParagraphs * kParagraph;
  const uint32_t limit = options.block_limit == 0 ? kLargest : std::clamp(options.block_limit, m.output_start + 1, kLargest);
  std::vector<uint8_t> block(limit + kBlockSpare);
  // The room for the bytes a header's length promises, up to a bound, is made at once.
  constexpr uint32_t kLargestReserve = 1u << 26;
  if (length != UINT32_MAX) result.bytes.reserve(std::min(length, kLargestReserve));
  MemberOutput out;
  out.write = write_memory;
  out.memory = &result.bytes;
  PackedInput in;
  in.p = packed.data();
  in.avail = uint32_t(packed.size());
  in.refill = no_more;
  in.read_beyond = zeros_beyond;
  RunWriter writer(block.data(), limit, m.output_start, length, out);
  result.verdict = (options.plain ? m.decode_plain : m.decode)(in, writer);
  result.overran = in.overran;
  if (result.verdict != Decoded::done) {
    result.bytes.clear();
    return result;
  }
  writer.flush();
  result.crc = writer.crc;
  return result;
}

}  // namespace unbale
