// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Every member method's fast and plain decoders over the same packed bytes, from memory:
// both must give the same bytes, CRC and verdict, and so must the fast form with the
// largest output block. The first bytes choose the method (byte 0), the password's
// length (byte 1, bits 0 to 2; its characters follow the control bytes), the header's
// length (bytes 2 to 4, 0xFFFFFF: unknown) and the output block's limit (byte 5, 0: the
// largest block; otherwise 61 bytes a step behind where the method's bytes begin). The
// rest is the packed data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "unbale/memory_decode.h"
#include "unbale/methods.h"

namespace {

constexpr int kMethods[] = {2, 3, 4, 5, 6, 8, 9};
constexpr std::size_t kControlBytes = 6;

bool same(const unbale::MemoryMember& a, const unbale::MemoryMember& b) {
  return a.bytes == b.bytes && a.crc == b.crc && a.verdict == b.verdict && a.overran == b.overran;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  if (size < kControlBytes) return 0;
  const int method = kMethods[data[0] % std::size(kMethods)];
  const std::size_t key_length = std::min<std::size_t>(data[1] & 7, size - kControlBytes);
  const uint32_t field = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16;
  const uint32_t length = field == 0xFFFFFF ? UINT32_MAX : field;
  const std::string key(reinterpret_cast<const char*>(data + kControlBytes), key_length);
  const std::span<const uint8_t> packed(data + kControlBytes + key_length, size - kControlBytes - key_length);

  MemoryDecodeOptions options;
  options.password = key;
  options.block_limit = data[5] == 0 ? 0 : method_info(method).output_start + 61u * data[5];
  const MemoryMember fast = decode_memory(method, packed, length, options);
  options.plain = true;
  const MemoryMember plain = decode_memory(method, packed, length, options);
  if (!same(fast, plain)) std::abort();
  options.plain = false;
  options.block_limit = 0;
  if (!same(fast, decode_memory(method, packed, length, options))) std::abort();
  if (fast.bytes.size() > length) std::abort();
  return 0;
}
