// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Writing decoded bytes into the output block, and its flush.
#include "unbale/runs.h"

#include "unbale/crc16.h"

namespace unbale {

void RunWriter::flush() {
  const uint64_t room = flushed < header_length ? header_length - flushed : 0;
  const uint32_t n = uint32_t(std::min<uint64_t>(pos - start, room));
  crc = crc16_update(block + start, n, crc);
  flushed += n;
  if (pos == start) return;
  block[start - 1] = block[pos - 1];
  pos = start;
  if (n != 0) deliver(*destination, std::span<const uint8_t>(block + start, n));
}

void RunWriter::write_long(const uint8_t* s, uint32_t n, bool runs) {
  if (runs && (pending || std::memchr(s, kRepeatMarker, n) != nullptr)) {
    for (uint32_t i = 0; i < n; ++i) put(s[i]);
    return;
  }
  while (n > 0) {
    const uint32_t part = std::min(limit - pos, n);
    std::memcpy(block + pos, s, part);
    pos += part;
    s += part;
    n -= part;
    check();
  }
}

}  // namespace unbale
