// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The packed bytes of one member as a decoder reads them: the bytes at hand, taken by an
// inline fast path, and one refill function of the source that feeds them (the archive
// file, or a block of memory).
#pragma once
#include <cstddef>
#include <cstdint>

namespace unbale {

constexpr int kEnd = -1;  // what a read returns at the end of the data

struct PackedInput {
  const uint8_t* p = nullptr;
  uint32_t avail = 0;   // bytes from p on that belong to the member
  uint32_t behind = 0;  // the member's bytes not yet at hand
  // Makes avail non-zero; false at the end of the member's data or of its source.
  bool (*refill)(PackedInput& in) = nullptr;
  // Reads count bytes behind the member's data, for a squeezed tree that is larger than
  // its member; sets overran. A source with nothing behind the data gives zeros.
  void (*read_beyond)(PackedInput& in, uint8_t* to, std::size_t count) = nullptr;
  bool overran = false;

  bool more() { return refill(*this); }
  uint32_t unread() const { return avail + behind; }
  // The next byte, or kEnd.
  [[gnu::always_inline]] int take() {
    if (avail == 0 && !more()) return kEnd;
    --avail;
    return *p++;
  }
};

}  // namespace unbale
