// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "unbale/tests/support/lzw_reference.h"

#include <algorithm>

namespace arc_test {

// Decodes packed bytes along two independent LZW paths that share one run-length step. The dynamic
// path reads codes of growing width and numbers new strings in sequence; the hashed path reads
// fixed 12-bit codes, and a string's code is the table slot its hash leads to. Both emit the
// string for a code, then store the previous code plus that string's first byte as a new entry, so
// the order of insertions must follow the packer's exactly. Runs are expanded only after the whole
// LZW output has been collected.
Bytes reference_unpack_runs(std::span<const uint8_t> data) {
  Bytes out;
  bool pending = false;
  for (uint8_t b : data) {
    if (!pending) {
      if (b == 0x90)
        pending = true;
      else
        out.push_back(b);
      continue;
    }
    pending = false;
    if (b == 0) {
      out.push_back(0x90);
    } else {
      uint8_t previous = out.empty() ? 0 : out.back();
      // The count includes the byte already written: 41 90 04 gives four 41s, and a count of 1
      // adds nothing.
      for (int k = 1; k < b; ++k) out.push_back(previous);
    }
  }
  return out;
}

Bytes reference_uncrunch_dynamic(std::span<const uint8_t> packed, int max_width) {
  std::size_t at = 0;
  if (max_width == 12 && at < packed.size()) ++at;  // the widest width
  std::vector<uint16_t> prefix(8192, 0);
  std::vector<uint8_t> suffix(8192, 0);
  const uint32_t max_codes = 1u << max_width;
  // Bounds the walk on damaged input, where links can loop: with next_free 257, code 258 followed
  // by 65 makes entry 258 its own prefix.
  const int max_links = int(max_codes) - 2;
  int width = 9;
  uint32_t width_limit = 511, next_free = 257;
  std::vector<uint8_t> group;
  int group_bits = 0, group_end = 0;

  auto read_group = [&] {
    group.clear();
    while (int(group.size()) < width && at < packed.size()) group.push_back(packed[at++]);
    group_bits = 0;
    // First bit position where a whole code no longer fits: 9 bytes at width 9 give 64, so the
    // eighth code may start at bit 63.
    group_end = 8 * int(group.size()) - (width - 1);
    return !group.empty();
  };
  auto read_code = [&]() -> int {
    if (next_free > width_limit) {
      ++width;
      // At the widest width the limit equals max_codes, which next_free cannot pass, so the width
      // stops growing.
      width_limit = (width == max_width) ? (1u << width) : (1u << width) - 1;
      if (!read_group()) return -1;
    } else if (group_bits >= group_end) {
      if (!read_group()) return -1;
    }
    if (group_bits >= group_end) return -1;
    int code = 0;
    for (int k = 0; k < width; ++k) {
      int bit = group_bits + k;
      code |= ((group[bit / 8] >> (bit % 8)) & 1) << k;
    }
    group_bits += width;
    return code;
  };
  auto string_of = [&](uint32_t code) {
    Bytes s;
    int links = 0;
    while (code >= 256 && links < max_links) {
      s.push_back(suffix[code]);
      code = prefix[code];
      ++links;
    }
    s.push_back(uint8_t(code));
    std::reverse(s.begin(), s.end());
    return s;
  };

  Bytes out;
  int first = read_code();
  if (first < 0) return out;
  uint32_t old_code = uint32_t(first);
  uint8_t first_byte = uint8_t(first);
  out.push_back(first_byte);
  for (int code; (code = read_code()) >= 0;) {
    uint32_t c = uint32_t(code);
    if (c == 256) {
      // One below the initial 257, because the next code still adds an entry linking back to
      // before the clear; it lands in 256, which is never looked up as a code.
      next_free = 256;
      width = 9;
      width_limit = 511;
      // Drops the rest of the group, so the next code starts in a fresh one.
      group_bits = group_end;
      continue;
    }
    Bytes s;
    if (c < 256) {
      s = {uint8_t(c)};
    } else if (c < next_free) {
      s = string_of(c);
    } else if (old_code < next_free) {
      // The code is not in the table yet, so its string is the previous one plus that string's own
      // first byte.
      s = string_of(old_code);
      s.push_back(first_byte);
    } else {
      if (max_width == 13) old_code = c;
      continue;
    }
    first_byte = s[0];
    out.insert(out.end(), s.begin(), s.end());
    if (next_free < max_codes) {
      prefix[next_free] = uint16_t(old_code);
      suffix[next_free] = first_byte;
      ++next_free;
    }
    old_code = c;
  }
  return max_width == 12 ? reference_unpack_runs(out) : out;
}

Bytes reference_uncrunch_hashed(std::span<const uint8_t> packed, bool runs, bool& overflow) {
  overflow = false;
  struct Entry {
    bool used = false;
    uint8_t suffix = 0;
    uint16_t next = 0, pred = 0;
  };
  std::vector<Entry> table(4096);
  auto slot = [&](uint16_t pred, uint8_t c) {
    // The sum wraps at 16 bits: pred 0xFFFF with c 0x41 gives 0x40, then v = 0x840 and slot 64.
    uint32_t v = uint16_t(pred + c) | 0x0800u;
    int h = int(((v * v) >> 6) & 0x0FFF);
    if (!table[h].used) return h;
    int e = h;
    while (table[e].next != 0) e = table[e].next;
    int i = (e + 101) & 0x0FFF;
    while (table[i].used) i = (i + 1) & 0x0FFF;
    table[e].next = uint16_t(i);
    return i;
  };
  auto add = [&](uint16_t pred, uint8_t c) {
    int i = slot(pred, c);
    table[i] = Entry{true, c, 0, pred};
  };
  // Roots go through the same hashing, so a byte's code is generally not its value.
  for (int c = 0; c < 256; ++c) add(0xFFFF, uint8_t(c));
  std::size_t at = 0;
  int nibble = -1;
  // Two codes share three bytes: AB CD EF yields 0xABC, then 0xDEF, with D kept in nibble between
  // calls.
  auto code12 = [&]() -> int {
    if (nibble < 0) {
      if (at + 2 > packed.size()) return -1;
      int code = (packed[at] << 4) | (packed[at + 1] >> 4);
      nibble = packed[at + 1] & 0x0F;
      at += 2;
      return code;
    }
    int p = nibble;
    nibble = -1;
    if (at >= packed.size()) return -1;
    return (p << 8) | packed[at++];
  };
  Bytes out;
  int code = code12();
  if (code < 0) return out;
  uint16_t old_code = uint16_t(code);
  uint8_t first_byte = table[code].suffix;
  out.push_back(first_byte);
  // 4096 slots less the 256 roots; at zero, adding must stop, since the probe for an unused slot
  // would never end.
  int free_entries = 3840;
  while ((code = code12()) >= 0) {
    Bytes stack;
    const Entry* e = &table[code];
    if (!e->used) {
      // Pushed first because the stack is emitted in reverse, which makes it the last byte.
      stack.push_back(first_byte);
      e = &table[old_code];
    }
    while (e->pred != 0xFFFF) {
      if (stack.size() >= 4096) {
        overflow = true;
        return runs ? reference_unpack_runs(out) : out;
      }
      stack.push_back(e->suffix);
      e = &table[e->pred];
    }
    first_byte = e->suffix;
    stack.push_back(first_byte);
    // The root byte is pushed after the loop's check, so a string of 4096 bytes passes and one of
    // 4097 is caught here.
    if (stack.size() > 4096) {
      overflow = true;
      return runs ? reference_unpack_runs(out) : out;
    }
    out.insert(out.end(), stack.rbegin(), stack.rend());
    if (free_entries > 0) {
      add(old_code, first_byte);
      --free_entries;
    }
    old_code = uint16_t(code);
  }
  return runs ? reference_unpack_runs(out) : out;
}

}  // namespace arc_test
