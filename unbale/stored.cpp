// Methods 2 and 3: stored members, and members packed with the run-length rule alone.
#include <algorithm>
#include <cstring>

#include "unbale/decoders.h"
#include "unbale/io.h"
#include "unbale/runs.h"

namespace unbale {

Decoded copy_stored_reference() {
  for (int b; (b = next_packed_byte()) != kEnd;) put_byte(uint8_t(b));
  return Decoded::done;
}

Decoded copy_packed_reference() {
  for (int b; (b = next_packed_byte()) != kEnd;) put_unpacked_byte(uint8_t(b));
  return Decoded::done;
}

// The member's bytes are moved in pieces that end at the output limit or at the end of
// the input buffer.
Decoded copy_stored() {
  MemberBytes in;
  Output& o = output;
  while (in.avail != 0 || in.more()) {
    const uint32_t n = std::min(in.avail, o.output_limit - o.output_pos);
    std::memcpy(o.output_block + o.output_pos, in.p, n);
    in.p += n;
    in.avail -= n;
    o.output_pos += n;
    if (o.output_pos >= o.output_limit) flush_output();
  }
  in.sync();
  return Decoded::done;
}

// The bytes up to the next repeat marker are moved as they are; only a marker and its
// count go through the rule byte by byte.
Decoded copy_packed() {
  MemberBytes in;
  RunWriter out;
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
  out.done();
  in.sync();
  return Decoded::done;
}

}  // namespace unbale
