// Writing decoded strings into the output block.
#include "unbale/runs.h"

namespace unbale {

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
