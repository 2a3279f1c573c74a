// Stored copy, run-length unpacking and unsqueezing (methods 2, 3 and 4).
#include "unbale/methods.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "unbale/io.h"
#include "unbale/state.h"

namespace unbale {

bool repeat_pending = false;
int16_t decode_tree[256][2];
FastEntry fast_decode_table[256];
uint32_t tree_bytes_read = 0;

namespace {

constexpr uint8_t kRepeatMarker = 0x90;
constexpr int kEndSymbol = 256;

// The run-length rule over the output block, with the output position held locally; a
// run of up to 254 copies is stored in one go into the room behind the limit. The output
// may be bounded to a length: where a byte, a run or a group of bytes reaches it, the
// output is cut back to it and ends (full), before the block is written.
struct RunWriter {
  uint8_t* block = output_block;
  uint32_t pos = output_pos;
  uint32_t limit = output_limit;  // the end of the block, or the place of the length
  bool pending = repeat_pending;
  uint64_t length = UINT64_MAX;
  bool full = false;

  RunWriter() = default;
  explicit RunWriter(uint64_t bound) : length(bound) {
    set_limit();
    full = member_length + (pos - output_start) >= length;
  }
  void set_limit() {
    limit = output_limit;
    const uint64_t room = length - member_length;
    if (room < limit - output_start) limit = uint32_t(output_start + room);
  }
  void check() {
    if (pos < limit) return;
    if (member_length + (pos - output_start) >= length) {
      pos = uint32_t(output_start + (length - member_length));
      full = true;
      return;
    }
    output_pos = pos;
    flush_output();
    pos = output_pos;
    set_limit();
  }
  void put(uint8_t b) {
    if (!pending) {
      if (b == kRepeatMarker) {
        pending = true;
        return;
      }
      block[pos++] = b;
      check();
      return;
    }
    pending = false;
    if (b == 0) {
      block[pos++] = kRepeatMarker;
      check();
    } else if (b > 1) {
      std::memset(block + pos, block[pos - 1], b - 1u);
      pos += b - 1u;
      check();
    }
  }
  void done() {
    output_pos = pos;
    repeat_pending = pending;
  }
};

// The bytes of the current member that lie in the input buffer, refilling it when
// needed; nothing behind the member's packed data is ever taken.
struct MemberBytes {
  const uint8_t* p = input_buffer + input_pos;
  uint32_t avail = 0;

  MemberBytes() { avail = uint32_t(std::min<int64_t>(std::max<int16_t>(input_left, 0), packed_left)); }
  // Gives the bytes taken back to the counts.
  void sync() {
    const int taken = int(p - (input_buffer + input_pos));
    input_pos += taken;
    input_left = int16_t(input_left - taken);
    packed_left -= uint32_t(taken);
  }
  // Makes avail non-zero; false at the end of the member's data or of the archive.
  bool more() {
    sync();
    if (packed_left == 0) return false;
    if (input_left <= 0 && fill_input() < 0) return false;
    p = input_buffer + input_pos;
    avail = uint32_t(std::min<int64_t>(input_left, packed_left));
    return avail > 0;
  }
};

}  // namespace

void put_unpacked_byte(uint8_t b) {
  if (!repeat_pending) {
    if (b == kRepeatMarker)
      repeat_pending = true;
    else
      put_byte(b);
    return;
  }
  repeat_pending = false;
  if (b == 0) {
    put_byte(kRepeatMarker);
  } else if (b > 1) {
    std::memset(output_block + output_pos, output_block[output_pos - 1], b - 1u);
    output_pos += b - 1u;
    if (output_pos >= output_limit) flush_output();
  }
}

void copy_stored_reference() {
  for (int b; (b = next_packed_byte()) != kEnd;) put_byte(uint8_t(b));
}

void copy_packed_reference() {
  for (int b; (b = next_packed_byte()) != kEnd;) put_unpacked_byte(uint8_t(b));
}

void copy_stored() {
  MemberBytes in;
  for (;;) {
    if (in.avail == 0 && !in.more()) break;
    const uint32_t n = std::min(in.avail, output_limit - output_pos);
    std::memcpy(output_block + output_pos, in.p, n);
    in.p += n;
    in.avail -= n;
    output_pos += n;
    if (output_pos >= output_limit) flush_output();
  }
  in.sync();
}

void copy_packed() {
  MemberBytes in;
  RunWriter out;
  for (;;) {
    if (in.avail == 0 && !in.more()) break;
    const uint8_t* end = in.p + in.avail;
    const uint8_t* q = in.p;
    while (q < end) {
      // Bytes up to the next marker are copied as they are.
      if (!out.pending && *q != kRepeatMarker) {
        const void* marker = std::memchr(q, kRepeatMarker, std::size_t(end - q));
        const uint8_t* stop = marker != nullptr ? static_cast<const uint8_t*>(marker) : end;
        const uint32_t n = std::min(uint32_t(stop - q), out.limit - out.pos);
        std::memcpy(out.block + out.pos, q, n);
        out.pos += n;
        q += n;
        out.check();
        continue;
      }
      out.put(*q++);
    }
    in.p = end;
    in.avail = 0;
  }
  out.done();
  in.sync();
}

// The count and the nodes are counted off packed_left as each byte is taken, so that a
// refill in the middle of the tree decodes (with a password) exactly the member's bytes
// and never the header behind it. Tree bytes beyond a too small packed size are read
// uncounted; the archive ending inside the tree ends the program, as inside a header.
namespace {
void read_tree_bytes(uint8_t* destination, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (packed_left == 0) {
      read_header_bytes(destination + i, count - i);
      return;
    }
    const int b = next_packed_byte();
    if (b == kEnd) read_header_bytes(destination + i, count - i);  // ends the program
    else destination[i] = uint8_t(b);
  }
}
}  // namespace

// A squeezed member begins with its node count and its nodes, each two 16-bit children
// (bit 0, bit 1): a child c >= 0 is a node, c < 0 the leaf of symbol -(c + 1). Symbol
// 256 ends the data. A count above 256, or a child that names a node beyond the count,
// makes the tree invalid.
bool read_decode_tree() {
  uint8_t raw[4];
  read_tree_bytes(raw, 2);
  tree_bytes_read = 2;
  const unsigned n = unsigned(raw[0] | (raw[1] << 8));
  if (n >= 257) return false;
  decode_tree[0][0] = decode_tree[0][1] = int16_t(-(kEndSymbol + 1));
  for (unsigned i = 0; i < n; ++i) {
    read_tree_bytes(raw, 4);
    decode_tree[i][0] = int16_t(raw[0] | (raw[1] << 8));
    decode_tree[i][1] = int16_t(raw[2] | (raw[3] << 8));
  }
  tree_bytes_read = 2 + 4 * n;
  for (unsigned i = 0; i < n; ++i)
    for (int bit = 0; bit < 2; ++bit)
      if (decode_tree[i][bit] >= int(n)) return false;
  for (int x = 0; x < 256; ++x) {
    int node = 0;
    FastEntry e{0, 0, 0};
    for (int step = 1; step <= 8; ++step) {
      const int c = decode_tree[node][(x >> (step - 1)) & 1];
      if (c < 0) {
        e.symbol = int16_t(-(c + 1));
        e.bits = uint8_t(step);
        break;
      }
      node = c;
    }
    if (e.bits == 0) e.node = uint8_t(node);
    fast_decode_table[x] = e;
  }
  return true;
}

namespace {

// A wider table for long members: the next 12 bits of the stream give up to 4 data
// symbols whose codes lie wholly inside them, none of them the repeat marker or the end
// symbol, and the bits they take. An entry without symbols sends the decoder to the
// one-symbol path (a marker, the end, a code longer than 12 bits, a pending count).
constexpr int kWideBits = 12;
constexpr uint32_t kWideMinimum = 4096;  // packed bytes that pay for building the table

struct WideEntry {
  uint32_t bytes;  // the symbols, the first in the lowest byte
  uint8_t count;
  uint8_t bits;
};
WideEntry wide_table[1 << kWideBits];

void build_wide_table() {
  for (uint32_t x = 0; x < (1u << kWideBits); ++x) {
    WideEntry w{0, 0, 0};
    while (w.count < 4) {
      int c = 0, used = w.bits;
      while (used < kWideBits) {
        c = decode_tree[c][(x >> used) & 1];
        ++used;
        if (c < 0) break;
      }
      if (c >= 0) break;  // the code goes on beyond the 12 bits
      const int symbol = -(c + 1);
      if (symbol >= kEndSymbol || symbol == kRepeatMarker) break;
      w.bytes |= uint32_t(symbol) << (8 * w.count);
      ++w.count;
      w.bits = uint8_t(used);
    }
    wide_table[x] = w;
  }
}

}  // namespace

// The bit stream is read least significant bit first. Decoding ends at the end symbol,
// where the output reaches the member's unpacked length, or where the member's packed
// data ends. Some archivers leave the end symbol out: the padding bits of the last byte
// would then decode as further symbols, and a stream without its end symbol must never
// run on into the members behind it.
void unsqueeze() {
  const bool wide = packed_left >= kWideMinimum;
  if (wide) build_wide_table();
  MemberBytes in;
  RunWriter out(member_header.unpacked_size);
  uint64_t window = 0;
  int bits = 0;  // bits of the stream in the window
  auto load = [&] {
    if (in.avail >= 8) {
      // Eight bytes at once; the bytes beyond the whole ones taken land where the next
      // load puts them again.
      static_assert(std::endian::native == std::endian::little);
      uint64_t next;
      std::memcpy(&next, in.p, 8);
      window |= next << bits;
      const uint32_t take = uint32_t(63 - bits) >> 3;
      in.p += take;
      in.avail -= take;
      bits += int(take) * 8;
      return;
    }
    while (bits < 56) {  // so that the window never holds 64 bits, for the shift above
      if (in.avail == 0 && !in.more()) return;
      window |= uint64_t(*in.p++) << bits;
      --in.avail;
      bits += 8;
    }
  };
  while (!out.full) {
    // Refilling at every step while eight bytes are at hand costs less than a branch on
    // the bits left, which the processor cannot foresee.
    if (in.avail >= 8 || bits < 32) load();
    if (wide && !out.pending) {
      // A full window holds four lookups; the room behind the limit takes the 16 bytes
      // they may store before the check.
      int lookups = 0;
      while (bits >= kWideBits) {
        const WideEntry w = wide_table[window & ((1u << kWideBits) - 1)];
        if (w.count == 0) break;
        std::memcpy(out.block + out.pos, &w.bytes, 4);
        out.pos += w.count;
        window >>= w.bits;
        bits -= w.bits;
        if (++lookups == 4) break;
      }
      if (lookups != 0) {
        out.check();
        continue;
      }
    }
    if (bits == 0) break;
    const FastEntry e = fast_decode_table[window & 0xFF];
    int symbol;
    if (e.bits != 0) {
      if (e.bits > bits || e.symbol >= kEndSymbol) break;
      window >>= e.bits;
      bits -= e.bits;
      symbol = e.symbol;
    } else {
      if (bits < 8) break;
      window >>= 8;
      bits -= 8;
      int c = e.node;
      do {
        if (bits == 0) load();
        if (bits == 0) goto finished;
        c = decode_tree[c][window & 1];
        window >>= 1;
        --bits;
      } while (c >= 0);
      symbol = -(c + 1);
      if (symbol >= kEndSymbol) break;
    }
    out.put(uint8_t(symbol));
  }
finished:
  out.done();
  in.sync();
}

// The same decoding one bit at a time from node 0, without the table.
void unsqueeze_reference() {
  const uint64_t length = member_header.unpacked_size;
  int byte = 0, bits_left = 0;
  for (;;) {
    const uint64_t written = member_length + (output_pos - output_start);
    if (written >= length) return;
    int c = 0;
    do {
      if (bits_left == 0) {
        byte = next_packed_byte();
        if (byte == kEnd) return;
        bits_left = 8;
      }
      c = decode_tree[c][byte & 1];
      byte >>= 1;
      --bits_left;
    } while (c >= 0);
    int symbol = -(c + 1);
    if (symbol >= kEndSymbol) return;
    // A run is cut at the length: a count of n + 1 adds n copies.
    if (repeat_pending && symbol > 1) symbol = int(std::min<uint64_t>(symbol, length - written + 1));
    put_unpacked_byte(uint8_t(symbol));
  }
}

}  // namespace unbale
