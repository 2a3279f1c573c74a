// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Methods 5 and 6: LZW with fixed 12-bit codes whose strings are placed in a 4,096-entry
// table by a hash of predecessor and byte. The compressor places them by the same rule,
// so the decoder rebuilds the table exactly; a code is an entry's index. Method 6 puts
// the decoded bytes through the run-length rule.
#include <cstring>
#include <memory>

#include "unbale/decoders.h"
#include "unbale/packed_input.h"
#include "unbale/runs.h"

namespace unbale {
namespace {

constexpr int kTableSize = 4096;
constexpr uint16_t kNoPred = 0xFFFF;  // the pred of the 256 single-byte strings

struct CrunchEntry {
  uint16_t pred;
  uint16_t next;  // next entry of the collision chain; 0 ends it
  uint8_t suffix;
  bool used;
};

// The strings decoded so far, one behind the other after the 256 single bytes (fast form
// only). While every predecessor is a used entry, so that every chain ends at a single
// byte, an entry's string is the previous string followed by the first byte of the next
// one: its place in the store and its length. Strings are then copied, not walked.
constexpr uint32_t kStoreSize = 1u << 20;
constexpr uint32_t kNotStored = 0xFFFFFFFF;

struct Hashed {
  // The input is held here while the member is decoded, so that its place stays in
  // registers through the loop; uncrunch gives it back.
  explicit Hashed(const PackedInput& input) : in(input) {}
  PackedInput in;
  bool unpack_runs = false;
  CrunchEntry crunch_table[kTableSize] = {};
  int free_entries = kTableSize - 256;
  uint16_t old_code = 0;
  uint8_t first_byte = 0;
  int pending_nibble = -1;  // -1: none
  // A string is built from its last byte downwards from the top, so that the finished
  // string lies in order at string_stack + stack_top, with room behind it for copy_string.
  uint8_t string_stack[kTableSize + kStringMoveRoom] = {};
  int stack_top = kTableSize;  // kTableSize: empty
  // The fast form's store.
  std::unique_ptr<uint8_t[]> string_store;
  uint32_t store_end = 0;
  uint32_t store_offset[kTableSize] = {};
  uint16_t string_length[kTableSize] = {};
  uint32_t previous_at = kNotStored;  // the previous string in the store
  uint32_t previous_length = 1;
};

// Codes come in pairs packed into 3 bytes, high bits first.
[[gnu::always_inline]] inline int read_code12(Hashed& h) {
  if (h.pending_nibble < 0) {
    const int b0 = h.in.take();
    if (b0 == kEnd) return kEnd;
    const int b1 = h.in.take();
    if (b1 == kEnd) return kEnd;
    h.pending_nibble = b1 & 0x0F;
    return (b0 << 4) | (b1 >> 4);
  }
  const int b2 = h.in.take();
  const int p = h.pending_nibble;
  h.pending_nibble = -1;
  if (b2 == kEnd) return kEnd;
  return (p << 8) | b2;
}

// The entry that receives the string pred + c. A link to entry 0 cannot be told from the
// end of a chain; the compressor has the same blind spot, so it must stay.
int crunch_slot(Hashed& h, uint16_t pred, uint8_t c) {
  const uint32_t v = uint16_t(pred + c) | 0x0800u;
  const int slot = int(((v * v) >> 6) & 0x0FFF);
  if (!h.crunch_table[slot].used) return slot;
  int e = slot;
  while (h.crunch_table[e].next != 0) e = h.crunch_table[e].next;
  int i = (e + 101) & 0x0FFF;
  while (h.crunch_table[i].used) i = (i + 1) & 0x0FFF;
  h.crunch_table[e].next = uint16_t(i);
  return i;
}

int add_entry(Hashed& h, uint16_t pred, uint8_t c) {
  const int i = crunch_slot(h, pred, c);
  h.crunch_table[i] = CrunchEntry{pred, 0, c, true};
  return i;
}

// What a string longer than the stack throws to the method's entry point; only a damaged
// stream whose chains run in a circle builds one.
struct TableOverflow {};

void push(Hashed& h, uint8_t b) {
  if (h.stack_top == 0) throw TableOverflow{};
  h.string_stack[--h.stack_top] = b;
}

// Walks an entry's string onto the stack, last byte first; returns where it starts.
const uint8_t* walk(Hashed& h, int code) {
  const CrunchEntry* entry = &h.crunch_table[code];
  while (entry->pred != kNoPred) {
    push(h, entry->suffix);
    entry = &h.crunch_table[entry->pred];
  }
  push(h, entry->suffix);
  return h.string_stack + h.stack_top;
}

// Writes the string on the stack and empties it.
void write_stack(Hashed& h, RunWriter& out) {
  out.write(h.string_stack + h.stack_top, uint32_t(kTableSize - h.stack_top), h.unpack_runs);
  h.stack_top = kTableSize;
}

// Sets up the table and reads the first code; false when the data ends before it.
// Otherwise the first string is on the stack.
bool start(Hashed& h) {
  for (int c = 0; c < 256; ++c) add_entry(h, kNoPred, uint8_t(c));
  const int code = read_code12(h);
  if (code == kEnd) return false;
  h.old_code = uint16_t(code);
  h.first_byte = h.crunch_table[code].suffix;
  push(h, h.first_byte);
  return true;
}

// Decodes the next code's string onto the empty stack; false at the end of the data.
bool next_string(Hashed& h) {
  const int code = read_code12(h);
  if (code == kEnd) return false;
  if (h.crunch_table[code].used) {
    h.first_byte = *walk(h, code);
  } else {
    // The code that the pending addition defines: the previous string and its first byte.
    push(h, h.first_byte);
    h.first_byte = *walk(h, h.old_code);
  }
  if (h.free_entries > 0) {
    add_entry(h, h.old_code, h.first_byte);
    --h.free_entries;
  }
  h.old_code = uint16_t(code);
  return true;
}

// The string of a code in the fast form, and its length: from the store, built at the
// store's end from the previous string, or walked onto the stack.
const uint8_t* find_string(Hashed& h, int code, bool keep, uint32_t& n) {
  const uint32_t at = h.store_end;
  if (h.crunch_table[code].used) {
    n = h.string_length[code];
    if (h.store_offset[code] != kNotStored) return h.string_store.get() + h.store_offset[code];
    return walk(h, code);
  }
  n = h.previous_length + 1;
  if (keep && h.previous_at != kNotStored) {
    uint8_t* s = h.string_store.get() + at;
    std::memcpy(s, h.string_store.get() + h.previous_at, h.previous_length);
    s[h.previous_length] = h.first_byte;
    return s;
  }
  push(h, h.first_byte);
  return walk(h, h.old_code);
}

// One code of the fast form; false when the code leaves the stream irregular (the
// general steps take the rest).
bool regular_step(Hashed& h, int code, RunWriter& out) {
  const uint32_t at = h.store_end;
  const bool keep = h.free_entries > 0 && at + kTableSize <= kStoreSize;
  const bool defined = h.crunch_table[code].used;
  uint32_t n;
  const uint8_t* s = find_string(h, code, keep, n);
  h.first_byte = s[0];
  out.write(s, n, h.unpack_runs);
  uint8_t* store = h.string_store.get();
  if (keep && s != store + at) copy_string(store + at, s, n);
  h.stack_top = kTableSize;
  bool regular = defined;
  if (h.free_entries > 0) {
    const int i = add_entry(h, h.old_code, h.first_byte);
    h.store_offset[i] = keep && h.previous_at != kNotStored ? h.previous_at : kNotStored;
    h.string_length[i] = uint16_t(h.previous_length + 1);
    --h.free_entries;
    regular = regular || i == code;
  }
  h.previous_at = keep ? at : kNotStored;
  h.previous_length = n;
  if (keep) h.store_end = at + n;
  h.old_code = uint16_t(code);
  return regular;
}

// Once the table is full nothing is added any more: the string of a used, stored code is
// only written. Returns the first code that is not such a code, or kEnd.
int write_stored_strings(Hashed& h, int code, RunWriter& out) {
  const uint8_t* store = h.string_store.get();
  const bool runs = h.unpack_runs;
  uint32_t n = h.previous_length;
  while (code != kEnd && h.crunch_table[code].used && h.store_offset[code] != kNotStored) {
    const uint8_t* s = store + h.store_offset[code];
    n = h.string_length[code];
    h.first_byte = s[0];
    out.write(s, n, runs);
    h.previous_at = kNotStored;
    h.old_code = uint16_t(code);
    code = read_code12(h);
  }
  h.previous_length = n;
  return code;
}

// The fast form while the stream is regular; false at the end of the data.
bool decode_regular(Hashed& h, RunWriter& out) {
  h.string_store.reset(new uint8_t[kStoreSize + kStringMoveRoom]);
  uint8_t* store = h.string_store.get();
  for (int i = 0; i < kTableSize; ++i) {
    const CrunchEntry& e = h.crunch_table[i];
    h.store_offset[i] = e.used ? e.suffix : kNotStored;
    h.string_length[i] = 1;
  }
  for (int c = 0; c < 256; ++c) store[c] = uint8_t(c);
  store[256] = h.first_byte;
  h.store_end = 257;
  h.previous_at = 256;
  for (;;) {
    int code = read_code12(h);
    if (h.free_entries == 0) code = write_stored_strings(h, code, out);
    if (code == kEnd) return false;
    if (!regular_step(h, code, out)) return true;
  }
}

Decoded uncrunch(PackedInput& in, RunWriter& out, bool unpack_runs, bool fast) {
  Hashed h(in);
  h.unpack_runs = unpack_runs;
  Decoded verdict = Decoded::done;
  try {
    if (start(h)) {
      const bool regular = h.crunch_table[h.old_code].used;
      write_stack(h, out);
      if (!fast || !regular || decode_regular(h, out))
        while (next_string(h)) write_stack(h, out);
    }
  } catch (const TableOverflow&) {
    verdict = Decoded::table_overflow;
  }
  in = h.in;
  return verdict;
}

}  // namespace

Decoded uncrunch_hashed(PackedInput& in, RunWriter& out, bool unpack_runs) {
  return uncrunch(in, out, unpack_runs, true);
}
Decoded uncrunch_hashed_reference(PackedInput& in, RunWriter& out, bool unpack_runs) {
  return uncrunch(in, out, unpack_runs, false);
}

}  // namespace unbale
