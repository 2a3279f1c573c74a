// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Methods 8 and 9: LZW with codes growing from 9 bits to 12 (method 8) or 13 (method 9),
// the block mode of the Unix compress format without its file header. Codes come in
// groups of code_width bytes, 8 codes a group, least significant bit first; when the
// width grows or a clear code arrives, the rest of the group is padding. Method 8 puts
// the decoded bytes through the run-length rule.
//
// A string is assembled from its last byte to its first in the reversal area, the first
// kReversalSize bytes of the output block (the member's bytes begin behind it), and
// copied out in one move.
#include <cstring>
#include <memory>

#include "unbale/decoders.h"
#include "unbale/packed_input.h"
#include "unbale/runs.h"

namespace unbale {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kMaxCodes = 8192;
// The longest string, of 8,190 links, its first byte and a tail byte, fits the area.
static_assert(kReversalSize >= kMaxCodes);

// The strings decoded since the last clear, one behind the other (fast form only). While
// a member's stream has shown nothing but what a compressor writes (no code above
// next_free, none dropped, a first code below 256), every entry's prefix is a smaller
// entry defined since the last clear, and each entry's string is the previous string
// followed by the first byte of the next one: its place in the store and its length. A
// string is then copied, not walked. The single bytes lie at the store's first 256
// places.
constexpr uint32_t kStoreSize = 1u << 22;
constexpr uint32_t kNotStored = 0xFFFFFFFF;

struct Dynamic {
  // The input is held here while the member is decoded, so that its place stays in
  // registers through the loop; uncrunch gives it back.
  Dynamic(const PackedInput& input, uint8_t* top) : in(input), reversal_top(top) {}
  PackedInput in;
  uint8_t* reversal_top;  // the end of the reversal area in the output block
  int max_code_width = 12;
  uint32_t max_codes = 4096;  // 2^max_code_width
  int max_links = 4094;       // longest walk: 4,094 links (method 8), 8,190 (method 9)
  bool unpack_runs = false;   // method 8
  int code_width = 9;
  uint32_t width_limit = 511;
  uint32_t next_free = 257;
  uint32_t old_code = 0;
  uint8_t first_byte = 0;
  // The group, with room behind it so that a code is always taken with one 32-bit load.
  uint8_t code_group[16] = {};
  int group_bits = 0;
  int group_end = 0;
  uint16_t prefix_table[kMaxCodes] = {};
  uint8_t suffix_table[kMaxCodes] = {};
  uint16_t length_table[kMaxCodes] = {};  // string lengths, exact while regular
  // The fast form's store.
  bool regular = false;
  std::unique_ptr<uint8_t[]> string_store;
  uint32_t store_end = 0;
  uint32_t store_offset[kMaxCodes] = {};
  uint32_t previous_at = kNotStored;  // the previous string in the store
  uint32_t previous_length = 1;
};

void set_width(Dynamic& d, int width) {
  d.code_width = width;
  d.width_limit = width == d.max_code_width ? (1u << width) : (1u << width) - 1;
}

// A group is code_width bytes, moved in one piece while the buffer and the member hold
// them; it yields the codes that lie wholly in the bytes delivered.
void read_group(Dynamic& d) {
  const int n = d.code_width;
  int got = 0;
  if (d.in.avail >= uint32_t(n) || (d.in.more() && d.in.avail >= uint32_t(n))) {
    std::memcpy(d.code_group, d.in.p, std::size_t(n));
    d.in.p += n;
    d.in.avail -= uint32_t(n);
    got = n;
  } else {
    for (int b; got < n && (b = d.in.take()) != kEnd;) d.code_group[got++] = uint8_t(b);
  }
  d.group_bits = 0;
  d.group_end = 8 * got - (d.code_width - 1);
}

// The next code, or kEnd. A width that grows drops the rest of the group.
[[gnu::always_inline]] inline int read_code(Dynamic& d) {
  if (d.next_free > d.width_limit) {
    set_width(d, d.code_width + 1);
    read_group(d);
  } else if (d.group_bits >= d.group_end) {
    read_group(d);
  }
  if (d.group_bits >= d.group_end) return kEnd;
  // The group taken as one little-endian number: a code of up to 13 bits lies within the
  // 4 bytes from the one that holds its first bit.
  const int at = d.group_bits;
  const uint8_t* p = d.code_group + (at >> 3);
  const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  d.group_bits += d.code_width;
  return int((bits >> (at & 7)) & ((1u << d.code_width) - 1));
}

// Every code from 257 up is forgotten, and the rest of the group is dropped.
void clear_table(Dynamic& d) {
  d.next_free = 256;
  set_width(d, 9);
  d.group_bits = d.group_end;
  d.store_end = 256;
  d.previous_at = kNotStored;
}

// Gathers the string of code, and the byte tail behind it when there is one, last byte
// first, ending at the top of the reversal area; returns where it starts. A chain longer
// than max_links, which only a damaged stream builds, is cut there.
const uint8_t* assemble(Dynamic& d, uint32_t code, const uint8_t* tail) {
  uint8_t* p = d.reversal_top;
  if (tail != nullptr) *--p = *tail;
  int links = 0;
  while (code >= 256 && links < d.max_links) {
    *--p = d.suffix_table[code];
    code = d.prefix_table[code];
    ++links;
  }
  *--p = uint8_t(code);
  return p;
}

// Defines the next entry as the string of old_code followed by first_byte.
void add_entry(Dynamic& d, uint32_t stored_at) {
  if (d.next_free >= d.max_codes) return;
  d.prefix_table[d.next_free] = uint16_t(d.old_code);
  d.suffix_table[d.next_free] = d.first_byte;
  d.length_table[d.next_free] = uint16_t(d.length_table[d.old_code] + 1);
  d.store_offset[d.next_free] = stored_at;
  ++d.next_free;
}

// The general step for one code other than the clear code: every rule of the coding,
// damaged streams included.
void decode_code(Dynamic& d, uint32_t c, RunWriter& out) {
  const uint8_t* s;
  if (c < d.next_free) {
    s = assemble(d, c, nullptr);
  } else if (d.old_code < d.next_free) {
    // The code being defined now: the previous string and its own first byte.
    s = assemble(d, d.old_code, &d.first_byte);
  } else {
    // Neither defined nor being defined: dropped, nothing is written.
    if (!d.unpack_runs) d.old_code = c;
    return;
  }
  d.first_byte = *s;
  out.write(s, uint32_t(d.reversal_top - s), d.unpack_runs);
  add_entry(d, kNotStored);
  d.old_code = c;
}

// The string of a code of a regular stream, and its length: from the store, built at
// the store's end from the previous string, or assembled.
const uint8_t* find_string(Dynamic& d, uint32_t c, bool keep, uint32_t& n) {
  uint8_t* store = d.string_store.get();
  if (c < d.next_free && d.store_offset[c] != kNotStored) {
    n = d.length_table[c];
    return store + d.store_offset[c];
  }
  if (c == d.next_free && keep && d.previous_at != kNotStored) {
    n = d.previous_length + 1;
    uint8_t* s = store + d.store_end;
    copy_string(s, store + d.previous_at, d.previous_length);
    s[d.previous_length] = store[d.previous_at];
    return s;
  }
  const uint8_t* s = c < d.next_free ? assemble(d, c, nullptr) : assemble(d, d.old_code, &d.first_byte);
  n = uint32_t(d.reversal_top - s);
  return s;
}

// One code of a regular stream: its string is kept at the store's end while there is
// room, so that the entry it defines lies in the store too.
void regular_step(Dynamic& d, uint32_t c, RunWriter& out) {
  const uint32_t at = d.store_end;
  const bool keep = d.next_free < d.max_codes && at <= kStoreSize - kReversalSize;
  uint32_t n;
  const uint8_t* s = find_string(d, c, keep, n);
  uint8_t* store = d.string_store.get();
  if (keep && s != store + at) copy_string(store + at, s, n);
  d.first_byte = s[0];
  out.write(s, n, d.unpack_runs);
  add_entry(d, keep && d.previous_at != kNotStored ? d.previous_at : kNotStored);
  d.previous_at = keep ? at : kNotStored;
  d.previous_length = n;
  if (keep) d.store_end = at + n;
  d.old_code = c;
}

void start_store(Dynamic& d, uint32_t first_code) {
  d.string_store.reset(new uint8_t[kStoreSize + 32]);
  uint8_t* store = d.string_store.get();
  for (uint32_t c = 0; c < 256; ++c) {
    store[c] = uint8_t(c);
    d.store_offset[c] = c;
  }
  store[256] = uint8_t(first_code);
  d.store_end = 257;
  d.previous_at = 256;
}

void set_up(Dynamic& d, int max_code_width) {
  d.max_code_width = max_code_width;
  d.max_codes = 1u << max_code_width;
  d.max_links = int(d.max_codes) - 2;
  d.unpack_runs = max_code_width == 12;
  for (int c = 0; c < 256; ++c) d.length_table[c] = 1;
}

// The first code stands for a single byte, whatever its value. The fast form goes on
// while the stream stays regular, which it is not when it starts with a code above 255.
void write_first(Dynamic& d, int first, bool fast, RunWriter& out) {
  d.old_code = uint32_t(first);
  d.first_byte = uint8_t(first);
  out.write(assemble(d, d.first_byte, nullptr), 1, d.unpack_runs);
  d.regular = fast && first < 256;
  if (d.regular) start_store(d, uint32_t(first));
}

void decode_next(Dynamic& d, uint32_t c, RunWriter& out) {
  if (c == kClearCode) {
    clear_table(d);
    return;
  }
  // A compressor never writes a code above next_free, nor next_free itself when the
  // previous code was dropped.
  if (c > d.next_free || (c == d.next_free && d.old_code >= d.next_free)) d.regular = false;
  if (d.regular)
    regular_step(d, c, out);
  else
    decode_code(d, c, out);
}

Decoded uncrunch(PackedInput& in, RunWriter& out, int max_code_width, bool fast) {
  Dynamic d(in, out.block + kReversalSize);
  set_up(d, max_code_width);
  if (d.unpack_runs) d.in.take();  // the widest code width, 12; not needed
  const int first = read_code(d);
  if (first != kEnd) {
    write_first(d, first, fast, out);
    for (int c; (c = read_code(d)) != kEnd;) decode_next(d, uint32_t(c), out);
  }
  in = d.in;
  return Decoded::done;
}

}  // namespace

Decoded uncrunch_dynamic(PackedInput& in, RunWriter& out, int max_code_width) {
  return uncrunch(in, out, max_code_width, true);
}
Decoded uncrunch_dynamic_reference(PackedInput& in, RunWriter& out, int max_code_width) {
  return uncrunch(in, out, max_code_width, false);
}

}  // namespace unbale
