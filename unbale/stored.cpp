// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Methods 2 and 3: stored members, and members packed with the run-length rule alone.
#include <algorithm>
#include <cstring>

#include "unbale/decoders.h"
#include "unbale/packed_input.h"
#include "unbale/runs.h"

namespace unbale {

Decoded copy_stored_reference(PackedInput& in, RunWriter& out) {
  for (int b; (b = in.take()) != kEnd;) out.put_plain(uint8_t(b));
  return Decoded::done;
}

Decoded copy_packed_reference(PackedInput& in, RunWriter& out) {
  for (int b; (b = in.take()) != kEnd;) out.put(uint8_t(b));
  return Decoded::done;
}

// The member's bytes are moved in pieces that end at the output limit or at the end of
// the bytes at hand.
Decoded copy_stored(PackedInput& in, RunWriter& out) {
  while (in.avail != 0 || in.more()) {
    const uint32_t n = std::min(in.avail, out.limit - out.pos);
    std::memcpy(out.block + out.pos, in.p, n);
    in.p += n;
    in.avail -= n;
    out.pos += n;
    out.check();
  }
  return Decoded::done;
}

// The bytes up to the next repeat marker are moved as they are; only a marker and its
// count go through the rule byte by byte.
Decoded copy_packed(PackedInput& in, RunWriter& out) {
  while (in.avail != 0 || in.more()) {
    const uint8_t* end = in.p + in.avail;
    const uint8_t* q = in.p;
    while (q < end) {
      if (out.pending || *q == kRepeatMarker) {
        out.put(*q++);
        continue;
      }
      const void* marker = std::memchr(q, kRepeatMarker, std::size_t(end - q));
      const uint8_t* stop = marker != nullptr ? static_cast<const uint8_t*>(marker) : end;
      const uint32_t n = std::min(uint32_t(stop - q), out.limit - out.pos);
      std::memcpy(out.block + out.pos, q, n);
      out.pos += n;
      q += n;
      out.check();
    }
    in.p = end;
    in.avail = 0;
  }
  return Decoded::done;
}

}  // namespace unbale
