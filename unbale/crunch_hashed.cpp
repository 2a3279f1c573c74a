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
uint8_t string_stack[kTableSize + 16];  // 16 bytes of room: strings are copied 16 at a time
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

// The counted read, with its common case inline.
inline int take_byte() {
  if (input_left > 0 && packed_left > 0) {
    --input_left;
    --packed_left;
    return input_buffer[input_pos++];
  }
  return next_packed_byte();
}

// Codes come in pairs packed into 3 bytes, high bits first.
int get_code12_counted() {
  if (pending_nibble < 0) {
    const int b0 = take_byte();
    if (b0 == kEnd) return kEnd;
    const int b1 = take_byte();
    if (b1 == kEnd) return kEnd;
    pending_nibble = b1 & 0x0F;
    return (b0 << 4) | (b1 >> 4);
  }
  const int b2 = take_byte();
  const int p = pending_nibble;
  pending_nibble = -1;
  if (b2 == kEnd) return kEnd;
  return (p << 8) | b2;
}

// The same, reading the bytes straight from the buffer while it and the member hold them.
inline int get_code12() {
  if (input_left >= 2 && packed_left >= 2) {
    const uint8_t* in = input_buffer + input_pos;
    if (pending_nibble < 0) {
      input_pos += 2;
      input_left = int16_t(input_left - 2);
      packed_left -= 2;
      pending_nibble = in[1] & 0x0F;
      return (in[0] << 4) | (in[1] >> 4);
    }
    ++input_pos;
    --input_left;
    --packed_left;
    const int p = pending_nibble;
    pending_nibble = -1;
    return (p << 8) | in[0];
  }
  return get_code12_counted();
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

// Walks an entry's string onto the stack, last byte first; returns where it starts.
const uint8_t* walk(int code) {
  const CrunchEntry* entry = &crunch_table[code];
  while (entry->pred != kNoPred) {
    push(entry->suffix);
    entry = &crunch_table[entry->pred];
  }
  push(entry->suffix);
  return string_stack + stack_top;
}

// Decodes the next code's string onto the empty stack; false at the end of the data.
bool next_crunched_string() {
  const int code = get_code12();
  if (code == kEnd) return false;
  if (crunch_table[code].used) {
    first_byte = *walk(code);
  } else {
    // The code that the pending addition defines: the previous string and its first byte.
    push(first_byte);
    first_byte = *walk(old_code);
  }
  if (free_entries > 0) {
    add_entry(old_code, first_byte);
    --free_entries;
  }
  old_code = uint16_t(code);
  return true;
}

bool unpack_runs;

inline bool has_marker(const uint8_t* s, uint32_t n) {
  return unpack_runs && std::memchr(s, 0x90, n) != nullptr;
}

// Writes a decoded string: unchanged (method 5), flushing wherever put_byte would, or
// through the run-length rule (method 6). marker: the string holds a 0x90.
void write_string(const uint8_t* s, uint32_t n, bool marker) {
  if (unpack_runs && (repeat_pending || marker)) {
    for (uint32_t i = 0; i < n; ++i) put_unpacked_byte(s[i]);
    return;
  }
  while (n > 0) {
    uint32_t part = output_limit - output_pos;
    if (part > n) part = n;
    std::memcpy(output_block + output_pos, s, part);
    output_pos += part;
    s += part;
    n -= part;
    if (output_pos >= output_limit) flush_output();
  }
}

void write_stack() {
  const uint32_t n = uint32_t(kTableSize - stack_top);
  write_string(string_stack + stack_top, n, has_marker(string_stack + stack_top, n));
  stack_top = kTableSize;
}

// The strings decoded so far, one behind the other after the 256 single bytes. While every
// predecessor is a used entry (so every chain ends at a single byte), an entry's string is
// the previous string and the first byte of the next one: its place in the store and its
// length. Strings are then copied, not walked; when the store is full they are walked.
constexpr uint32_t kStoreSize = 1u << 20;
constexpr uint32_t kNotStored = 0xFFFFFFFF;
uint8_t string_store[kStoreSize + 16];
uint32_t store_offset[kTableSize];
uint16_t string_length[kTableSize];
bool string_marker[kTableSize];  // method 6: the string holds a 0x90

// Copies a string of n bytes; one of up to 16 as one 16-byte move, which the room behind
// the output limit, the store and the stack allows (from may lie just before to).
inline void copy_string(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n <= 16) {
    uint8_t part[16];
    std::memcpy(part, from, 16);
    std::memcpy(to, part, 16);
  } else {
    std::memmove(to, from, n);
  }
}

// Decodes while the stream is regular; returns false at the end of the data, true when a
// code leaves old_code unused (the general step takes the rest).
bool decode_regular() {
  for (int i = 0; i < kTableSize; ++i) {
    store_offset[i] = crunch_table[i].used ? crunch_table[i].suffix : kNotStored;
    string_length[i] = 1;
    string_marker[i] = crunch_table[i].used && crunch_table[i].suffix == 0x90;
  }
  for (int c = 0; c < 256; ++c) string_store[c] = uint8_t(c);
  string_store[256] = first_byte;
  uint32_t store_end = 257;
  uint32_t previous_at = 256, previous_length = 1;
  bool previous_marker = first_byte == 0x90;
  // The positions in local copies: the compiler must assume that every byte stored into a
  // table may change a global.
  const bool runs = unpack_runs;
  const uint32_t limit = output_limit;
  uint32_t pos = output_pos;
  int in_pos = input_pos, in_left = input_left, nibble = pending_nibble;
  uint32_t packed = packed_left;
  auto put_back = [&] {
    output_pos = pos;
    input_pos = in_pos;
    input_left = int16_t(in_left);
    packed_left = packed;
    pending_nibble = nibble;
  };
  auto take_back = [&] {
    pos = output_pos;
    in_pos = input_pos;
    in_left = input_left;
    packed = packed_left;
    nibble = pending_nibble;
  };
  // The next code, or kEnd.
  auto read_code = [&]() -> int {
    if (in_left >= 2 && packed >= 2) {
      // Both bytes in the buffer: no counted read.
      const uint8_t* in = input_buffer + in_pos;
      if (nibble < 0) {
        in_pos += 2;
        in_left -= 2;
        packed -= 2;
        nibble = in[1] & 0x0F;
        return (in[0] << 4) | (in[1] >> 4);
      }
      ++in_pos;
      --in_left;
      --packed;
      const int code = (nibble << 8) | in[0];
      nibble = -1;
      return code;
    }
    put_back();
    const int code = get_code12();
    take_back();
    return code;
  };
  // Most strings are short and end below the limit: one move, no flush.
  auto write_out = [&](const uint8_t* s, uint32_t n, bool marker) {
    if (n <= 16 && pos + n < limit && !(runs && (marker || repeat_pending))) {
      copy_string(output_block + pos, s, n);
      pos += n;
    } else {
      output_pos = pos;
      write_string(s, n, marker);
      pos = output_pos;
    }
  };
  for (;;) {
    int code = read_code();
    if (code == kEnd) {
      put_back();
      return false;
    }
    // With the table full nothing is added any more: the string of a used, stored code
    // is only written.
    if (free_entries == 0) {
      while (crunch_table[code].used && store_offset[code] != kNotStored) {
        const uint8_t* s = string_store + store_offset[code];
        const uint32_t n = string_length[code];
        const bool marker = string_marker[code];
        first_byte = s[0];
        write_out(s, n, marker);
        previous_at = kNotStored;
        previous_length = n;
        previous_marker = marker;
        old_code = uint16_t(code);
        code = read_code();
        if (code == kEnd) {
          put_back();
          return false;
        }
      }
    }
    const uint32_t at = store_end;
    const bool keep = free_entries > 0 && at + kTableSize <= kStoreSize;
    const bool defined = crunch_table[code].used;
    const uint8_t* s;
    uint32_t n;
    bool marker;
    if (defined) {
      if (store_offset[code] != kNotStored) {
        s = string_store + store_offset[code];
      } else {
        put_back();  // a walk may end the program
        s = walk(code);
      }
      n = string_length[code];
      marker = string_marker[code];
    } else if (keep && previous_at != kNotStored) {
      // The previous string followed by its own first byte.
      n = previous_length + 1;
      std::memcpy(string_store + at, string_store + previous_at, previous_length);
      string_store[at + previous_length] = first_byte;
      s = string_store + at;
      marker = previous_marker || first_byte == 0x90;
    } else {
      put_back();
      push(first_byte);
      s = walk(old_code);
      n = previous_length + 1;
      marker = previous_marker || first_byte == 0x90;
    }
    first_byte = s[0];
    write_out(s, n, marker);
    if (keep && s != string_store + at) copy_string(string_store + at, s, n);
    stack_top = kTableSize;
    bool regular = defined;
    if (free_entries > 0) {
      const int i = crunch_slot(old_code, first_byte);
      CrunchEntry& entry = crunch_table[i];
      entry.used = true;
      entry.next = 0;
      entry.pred = old_code;
      entry.suffix = first_byte;
      store_offset[i] = (keep && previous_at != kNotStored) ? previous_at : kNotStored;
      string_length[i] = uint16_t(previous_length + 1);
      string_marker[i] = previous_marker || first_byte == 0x90;
      --free_entries;
      regular = regular || i == code;
    }
    previous_at = keep ? at : kNotStored;
    previous_length = n;
    previous_marker = marker;
    if (keep) store_end = at + n;
    old_code = uint16_t(code);
    if (!regular) {
      put_back();
      return true;
    }
  }
}

}  // namespace

void uncrunch_hashed(bool runs) {
  unpack_runs = runs;
  if (!init_crunch()) return;
  const bool regular = crunch_table[old_code].used;
  write_stack();
  if (regular && !decode_regular()) return;
  while (next_crunched_string()) write_stack();
}

}  // namespace unbale
