// Methods 8 and 9: LZW with codes growing from 9 bits to 12 (method 8) or 13 (method 9),
// the block mode of the Unix compress format without its file header. Codes come in groups
// of code_width bytes, 8 codes a group, least significant bit first; when the width grows
// or a clear code arrives, the rest of the group is padding.
//
// A regular stream's strings are copied from a store of the strings decoded so far (see
// decode_group). Those of a damaged stream are assembled last byte first in the reversal
// area, offsets 0 to 8,191 of the output block (the driver starts the member's bytes at
// 8,194), and copied out in one move.
#include <cstring>

#include "unbale/io.h"
#include "unbale/methods.h"

namespace unbale {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr int kReversalSize = 8192;

uint16_t prefix_table[8192];
uint8_t suffix_table[8192];
uint16_t length_table[8192];  // string lengths, exact while regular_stream holds
bool regular_stream;

// The strings decoded since the last clear, one behind the other (regular streams only).
constexpr uint32_t kStoreSize = 1u << 22;
constexpr uint32_t kNotStored = 0xFFFFFFFF;
uint8_t string_store[kStoreSize + 32];
uint32_t store_end;
uint32_t store_offset[8192];  // where an entry's string starts in string_store
uint8_t marker_table[8192];   // method 8: the entry's string holds a 0x90
uint32_t previous_at;         // the previous string in the store, or kNotStored
uint32_t previous_length;
bool previous_marker;

int max_code_width;
uint32_t max_codes;  // 2^max_code_width
int max_links;       // longest walk: 4,094 links (method 8), 8,190 (method 9)
bool unpack_runs;    // method 8
int code_width;
uint32_t width_limit;
uint32_t next_free;
uint32_t old_code;
uint8_t first_byte;

// The group, with room behind it so that a code is always taken with one 32-bit load.
uint8_t code_group[16];

void set_width(int width) {
  code_width = width;
  width_limit = (width == max_code_width) ? (1u << width) : (1u << width) - 1;
}

// Returns the number of bytes delivered (0 when the data has ended).
int read_group() {
  const int n = code_width;
  if (input_left >= n && packed_left >= uint32_t(n)) {
    // One 16-byte move where the buffer has the bytes behind the group; the group's room
    // takes them.
    if (input_pos + 16 <= kInputSize)
      std::memcpy(code_group, input_buffer + input_pos, 16);
    else
      std::memcpy(code_group, input_buffer + input_pos, std::size_t(n));
    input_pos += n;
    input_left = int16_t(input_left - n);
    packed_left -= uint32_t(n);
    return n;
  }
  int got = 0;
  while (got < n) {
    const int b = next_packed_byte();
    if (b == kEnd) break;
    code_group[got++] = uint8_t(b);
  }
  return got;
}

inline uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Code k of the group at width w: the bits k*w to k*w + w - 1 of the group taken as one
// little-endian number.
inline uint32_t group_code(int k, int w) {
  const int bit = k * w;
  return (load32(code_group + (bit >> 3)) >> (bit & 7)) & ((1u << w) - 1);
}

// Gathers the string of code (and, when tail is given, one byte behind it) last byte
// first, ending at the top of the reversal area; returns where it starts. A chain longer
// than max_links, which only a damaged stream builds, is cut there.
inline uint8_t* assemble(uint32_t code, const int* tail) {
  uint8_t* p = output_block + kReversalSize;
  if (tail) *--p = uint8_t(*tail);
  int links = 0;
  while (code >= 256 && links < max_links) {
    *--p = suffix_table[code];
    code = prefix_table[code];
    ++links;
  }
  *--p = uint8_t(code);
  return p;
}

// Method 9: the bytes go out unchanged; the limit is tested per copy.
inline void write_plain(const uint8_t* s, uint32_t n) {
  for (;;) {
    uint32_t part = output_limit - output_pos;
    if (part > n) part = n;
    std::memcpy(output_block + output_pos, s, part);
    output_pos += part;
    s += part;
    n -= part;
    if (output_pos >= output_limit) flush_output();
    if (n == 0) return;
  }
}

// Method 8: the bytes pass through the run-length rule. The driver has lowered the limit
// by 4,096, which holds a whole string written past it; the limit is tested after each run
// and after the string.
inline void write_runs(const uint8_t* s, uint32_t n) {
  if (!repeat_pending && std::memchr(s, 0x90, n) == nullptr) {
    std::memcpy(output_block + output_pos, s, n);
    output_pos += n;
  } else {
    uint8_t* block = output_block;
    uint32_t pos = output_pos;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t b = s[i];
      if (repeat_pending) {
        repeat_pending = false;
        if (b == 0) {
          block[pos++] = 0x90;
        } else if (b > 1) {
          std::memset(block + pos, block[pos - 1], b - 1u);
          pos += b - 1u;
          if (pos >= output_limit) {
            output_pos = pos;
            flush_output();
            pos = output_pos;
          }
        }
      } else if (b == 0x90) {
        repeat_pending = true;
      } else {
        block[pos++] = b;
      }
    }
    output_pos = pos;
  }
  if (output_pos >= output_limit) flush_output();
}

inline void write_string(const uint8_t* s, uint32_t n) {
  if (unpack_runs)
    write_runs(s, n);
  else
    write_plain(s, n);
}

// The general step for one code other than the clear code, on the module state: every
// rule of the coding, damaged streams included.
void decode_code(uint32_t c) {
  if (c < 256) {
    first_byte = uint8_t(c);
    write_string(&first_byte, 1);
  } else {
    const uint8_t* s;
    if (c < next_free) {
      s = assemble(c, nullptr);
    } else if (old_code < next_free) {
      // The code being defined now: the previous string and its own first byte.
      const int tail = first_byte;
      s = assemble(old_code, &tail);
    } else {
      // Neither defined nor being defined: dropped, nothing is written.
      if (!unpack_runs) old_code = c;
      return;
    }
    first_byte = *s;
    write_string(s, uint32_t(output_block + kReversalSize - s));
  }
  if (next_free < max_codes) {
    prefix_table[next_free] = uint16_t(old_code);
    suffix_table[next_free] = first_byte;
    length_table[next_free] = uint16_t(length_table[old_code] + 1);
    store_offset[next_free] = kNotStored;
    ++next_free;
  }
  old_code = c;
}

// Copies a string of n bytes; short ones as one 16-byte move, which the room behind the
// output limit and behind the string store allows.
inline void copy_string(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n <= 16) {
    uint8_t part[16];
    std::memcpy(part, from, 16);
    std::memcpy(to, part, 16);
  } else {
    std::memcpy(to, from, n);
  }
}

// Decodes codes first to count - 1 of the current group at width W. Returns early when the
// width has grown or a clear code came: the rest of the group is then dropped.
//
// While a member's stream has shown nothing but what a compressor writes (no code above
// next_free, none dropped, a first code below 256), every entry's prefix is a smaller
// entry defined since the last clear, and each entry's string is the previous string
// followed by the first byte of the next one. The decoded strings are then kept one
// behind the other in string_store, and an entry is its place there and its length: a
// string is copied, not walked. When the store is full, strings are walked straight into
// the output by their known lengths. After the first irregular code the rest of the
// member takes the general step.
template <int W, bool Runs>
void decode_group(int first, int count) {
  uint8_t* const block = output_block;
  const uint32_t limit = output_limit;
  uint32_t pos = output_pos;
  uint32_t free_code = next_free;
  uint32_t old = old_code;
  uint8_t head = first_byte;  // first_byte
  // The rest of the state in local copies too: the compiler must assume that every byte
  // stored into the store or the block may change a global.
  bool regular = regular_stream;
  uint32_t store_at = store_end;
  uint32_t prev_at = previous_at, prev_length = previous_length;
  bool prev_marker = previous_marker;
  const uint32_t codes_max = max_codes, grow_above = width_limit;
  bool pending = repeat_pending;  // changed only by the run-length writers
  auto save = [&] {
    output_pos = pos;
    next_free = free_code;
    old_code = old;
    first_byte = head;
    regular_stream = regular;
    store_end = store_at;
    previous_at = prev_at;
    previous_length = prev_length;
    previous_marker = prev_marker;
  };
  auto load = [&] {
    pending = repeat_pending;
    pos = output_pos;
    free_code = next_free;
    old = old_code;
    head = first_byte;
  };
  auto flush_at_limit = [&] {
    if (pos >= limit) {
      output_pos = pos;
      flush_output();
      pos = output_pos;
    }
  };
  for (int k = first; k < count; ++k) {
    const uint32_t c = group_code(k, W);
    if (c == kClearCode) {
      save();
      next_free = 256;
      set_width(9);
      store_end = 256;
      previous_at = kNotStored;
      return;
    }
    if (!regular || c > free_code || (c == free_code && old >= free_code)) {
      regular = false;
      save();
      decode_code(c);
      load();
    } else {
      const bool growing = free_code < codes_max;
      const uint32_t at = store_at;
      const bool keep = growing && at <= kStoreSize - kReversalSize;
      uint32_t n;
      bool marker;
      const uint8_t* s = nullptr;  // the string in the store, when it is there
      {
        // The single bytes lie at the store's first 256 places, so that they take the
        // path of every stored string.
        const bool defining = c == free_code;
        if (!defining && store_offset[c] != kNotStored) {
          n = length_table[c];
          s = string_store + store_offset[c];
          if (keep) {
            copy_string(string_store + at, s, n);
            s = string_store + at;
          }
          head = s[0];
          marker = Runs && marker_table[c];
        } else if (keep && defining && prev_at != kNotStored) {
          // The previous string, which lies right in front of the store's end, and its
          // own first byte.
          n = prev_length + 1;
          copy_string(string_store + at, string_store + prev_at, n - 1);
          head = string_store[prev_at];
          string_store[at + n - 1] = head;
          s = string_store + at;
          marker = Runs && (prev_marker || head == 0x90);
        } else if (!Runs && pos + length_table[defining ? old : c] + (defining ? 1u : 0u) > limit) {
          // Not in the store, and too long for the room left: the general step copies
          // it in parts.
          save();
          decode_code(c);
          load();
          prev_at = kNotStored;
          goto next_code;
        } else {
          // Walked straight into its place in the output.
          uint32_t code = defining ? old : c;
          n = length_table[code] + (defining ? 1u : 0u);
          uint8_t* q = block + pos + n;
          marker = false;
          if (defining) {
            *--q = head;
            marker = head == 0x90;
          }
          while (code >= 256) {
            const uint8_t b = suffix_table[code];
            marker |= b == 0x90;
            *--q = b;
            code = prefix_table[code];
          }
          head = uint8_t(code);
          *--q = head;
          marker |= head == 0x90;
          if (keep) {
            std::memcpy(string_store + at, q, n);
            s = string_store + at;
          } else if (Runs && (marker || pending)) {
            std::memcpy(block + kReversalSize - n, q, n);
            s = block + kReversalSize - n;
          }
          if (!Runs || !(marker || pending)) {
            pos += n;
            flush_at_limit();
            s = nullptr;  // written already
          }
        }
        if (s != nullptr) {
          if (Runs && (marker || pending)) {
            output_pos = pos;
            write_runs(s, n);
            pos = output_pos;
            pending = repeat_pending;
          } else if (Runs || pos + n <= limit) {
            copy_string(block + pos, s, n);
            pos += n;
            flush_at_limit();
          } else {
            output_pos = pos;
            write_plain(s, n);
            pos = output_pos;
          }
        }
      }
      if (growing) {
        prefix_table[free_code] = uint16_t(old);
        suffix_table[free_code] = head;
        length_table[free_code] = uint16_t(length_table[old] + 1);
        if (Runs) marker_table[free_code] = prev_marker || head == 0x90;
        store_offset[free_code] = (keep && prev_at != kNotStored) ? prev_at : kNotStored;
        ++free_code;
      }
      prev_at = keep ? at : kNotStored;
      prev_length = n;
      prev_marker = marker;
      if (keep) store_at = at + n;
      old = c;
    }
  next_code:
    if (free_code > grow_above) {
      save();
      set_width(code_width + 1);
      return;
    }
  }
  save();
}

template <bool Runs>
void decode_group_at_width(int first, int count) {
  switch (code_width) {
    case 9: return decode_group<9, Runs>(first, count);
    case 10: return decode_group<10, Runs>(first, count);
    case 11: return decode_group<11, Runs>(first, count);
    case 12: return decode_group<12, Runs>(first, count);
    default: return decode_group<13, Runs>(first, count);
  }
}

}  // namespace

void uncrunch_dynamic(int widest) {
  max_code_width = widest;
  max_codes = 1u << widest;
  max_links = int(max_codes) - 2;
  unpack_runs = (widest == 12);
  // Only a damaged stream reads entries it has not defined; start them alike each time.
  std::memset(prefix_table, 0, sizeof prefix_table);
  std::memset(suffix_table, 0, sizeof suffix_table);
  std::memset(code_group, 0, sizeof code_group);
  for (int c = 0; c < 256; ++c) {
    length_table[c] = 1;
    store_offset[c] = uint32_t(c);
    marker_table[c] = c == 0x90;
    string_store[c] = uint8_t(c);
  }

  if (unpack_runs) next_packed_byte();  // the widest code width, 12; not needed
  set_width(9);
  next_free = 257;

  // The first code stands for a single byte, whatever its value.
  int n = read_group();
  int count = n * 8 / code_width;
  if (count == 0) return;
  const uint32_t c = group_code(0, code_width);
  regular_stream = c < 256;
  string_store[256] = uint8_t(c);
  store_end = 257;
  previous_at = 256;
  previous_length = 1;
  previous_marker = c == 0x90;
  old_code = c;
  first_byte = uint8_t(c);
  if (unpack_runs) {
    put_unpacked_byte(first_byte);
  } else {
    output_block[output_pos++] = first_byte;
    if (output_pos >= output_limit) flush_output();
  }
  int first = 1;
  for (;;) {
    if (unpack_runs)
      decode_group_at_width<true>(first, count);
    else
      decode_group_at_width<false>(first, count);
    n = read_group();
    // The codes that lie wholly in the bytes delivered: 8 for a whole group.
    count = n == code_width ? 8 : n * 8 / code_width;
    if (count == 0) return;
    first = 0;
  }
}

}  // namespace unbale
