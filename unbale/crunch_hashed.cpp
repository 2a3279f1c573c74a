// Methods 5 and 6: LZW with fixed 12-bit codes whose strings are placed in a 4,096-entry
// table by a hash of predecessor and byte. The compressor places them by the same rule,
// so the decoder rebuilds the table exactly; a code is an entry's index.
#include <cstring>

#include "unbale/io.h"
#include "unbale/messages.h"
#include "unbale/methods.h"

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

CrunchEntry crunch_table[kTableSize];
int free_entries;
uint16_t old_code;
uint8_t first_byte;
int pending_nibble;  // -1: none

// The string is built from its last byte downwards from the top of the array, so that
// the finished string lies in order at string_stack + stack_top.
uint8_t string_stack[kTableSize];
int stack_top = kTableSize;  // kTableSize: empty

void push(uint8_t b) {
  // Only a damaged stream whose chains run in a circle gets here.
  if (stack_top == 0) fatal_error(6, "Internal table overflow");
  string_stack[--stack_top] = b;
}

// The entry that receives the string pred + c. A link to entry 0 cannot be told from the
// end of a chain; the compressor has the same blind spot, so it must stay.
int crunch_slot(uint16_t pred, uint8_t c) {
  const uint32_t v = uint16_t(pred + c) | 0x0800u;
  const int h = int(((v * v) >> 6) & 0x0FFF);
  if (!crunch_table[h].used) return h;
  int e = h;
  while (crunch_table[e].next != 0) e = crunch_table[e].next;
  int i = (e + 101) & 0x0FFF;
  while (crunch_table[i].used) i = (i + 1) & 0x0FFF;
  crunch_table[e].next = uint16_t(i);
  return i;
}

void add_entry(uint16_t pred, uint8_t c) {
  CrunchEntry& entry = crunch_table[crunch_slot(pred, c)];
  entry.used = true;
  entry.next = 0;
  entry.pred = pred;
  entry.suffix = c;
}

// Codes come in pairs packed into 3 bytes, high bits first.
int get_code12() {
  if (pending_nibble < 0) {
    const int b0 = next_packed_byte();
    if (b0 == kEnd) return kEnd;
    const int b1 = next_packed_byte();
    if (b1 == kEnd) return kEnd;
    pending_nibble = b1 & 0x0F;
    return (b0 << 4) | (b1 >> 4);
  }
  const int b2 = next_packed_byte();
  const int p = pending_nibble;
  pending_nibble = -1;
  if (b2 == kEnd) return kEnd;
  return (p << 8) | b2;
}

// Sets up the table; false when the data ends before the first code. Otherwise the first
// string is on the stack.
bool init_crunch() {
  std::memset(crunch_table, 0, sizeof crunch_table);
  for (int c = 0; c < 256; ++c) add_entry(kNoPred, uint8_t(c));
  pending_nibble = -1;
  stack_top = kTableSize;
  free_entries = kTableSize - 256;
  const int code = get_code12();
  if (code == kEnd) return false;
  old_code = uint16_t(code);
  first_byte = crunch_table[code].suffix;
  push(first_byte);
  return true;
}

// Decodes the next code's string onto the empty stack; false at the end of the data.
bool next_crunched_string() {
  const int code = get_code12();
  if (code == kEnd) return false;
  const CrunchEntry* entry = &crunch_table[code];
  if (!entry->used) {
    // The code that the pending addition defines: the previous string and its first byte.
    push(first_byte);
    entry = &crunch_table[old_code];
  }
  while (entry->pred != kNoPred) {
    push(entry->suffix);
    entry = &crunch_table[entry->pred];
  }
  first_byte = entry->suffix;
  push(first_byte);
  if (free_entries > 0) {
    add_entry(old_code, first_byte);
    --free_entries;
  }
  old_code = uint16_t(code);
  return true;
}

int next_crunched_byte() {
  if (stack_top == kTableSize && !next_crunched_string()) return kEnd;
  return string_stack[stack_top++];
}

}  // namespace

void uncrunch_hashed(bool unpack_runs) {
  if (!init_crunch()) return;
  if (unpack_runs) {
    for (int b; (b = next_crunched_byte()) != kEnd;) put_unpacked_byte(uint8_t(b));
    return;
  }
  // Unchanged bytes: whole strings are copied, flushing whenever the limit is reached,
  // which is where put_byte would flush.
  do {
    while (stack_top < kTableSize) {
      uint32_t n = uint32_t(kTableSize - stack_top);
      const uint32_t room = output_limit - output_pos;
      if (n > room) n = room;
      std::memcpy(output_block + output_pos, string_stack + stack_top, n);
      output_pos += n;
      stack_top += int(n);
      if (output_pos >= output_limit) flush_output();
    }
  } while (next_crunched_string());
}

}  // namespace unbale
