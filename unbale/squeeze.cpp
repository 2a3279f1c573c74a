// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Method 4: squeezed members, Huffman codes over the run-length encoded bytes.
//
// A squeezed member begins with its node count and its nodes, each two 16-bit children
// (for bit 0, then bit 1): a child c >= 0 is a node, c < 0 the leaf of symbol -(c + 1).
// Symbol 256 ends the data. The bit stream behind the tree is read least significant bit
// first.
#include <algorithm>
#include <bit>
#include <cstring>

#include "unbale/decoders.h"
#include "unbale/packed_input.h"
#include "unbale/runs.h"

namespace unbale {
namespace {

constexpr int kEndSymbol = 256;
constexpr int kNodes = 256;

// One lookup decodes a code of up to 8 bits: an entry with bits != 0 holds a symbol, one
// with bits == 0 the node reached after 8 bits.
struct FastEntry {
  int16_t symbol;
  uint8_t bits;
  uint8_t node;
};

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

struct Squeeze {
  int16_t tree[kNodes][2] = {};
  uint32_t tree_bytes = 0;  // count and nodes read
  FastEntry fast[256] = {};
  WideEntry wide[1 << kWideBits];  // built only for long members
};

// The count and the nodes are taken from the member's bytes as far as they reach, so that
// a refill in the middle of the tree decodes (with a password) exactly the member's bytes
// and never the header behind it. Tree bytes beyond a too small packed size are read
// from behind the member's data.
void read_tree_bytes(PackedInput& in, uint8_t* destination, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const int b = in.take();
    if (b == kEnd) {
      in.read_beyond(in, destination + i, count - i);
      return;
    }
    destination[i] = uint8_t(b);
  }
}

// A count above 256, or a child that names a node beyond the count, makes the tree
// invalid. Before the nodes are read, node 0 ends the data, so that a tree of no nodes
// decodes as an empty member.
bool read_tree(PackedInput& in, Squeeze& s) {
  uint8_t raw[4];
  read_tree_bytes(in, raw, 2);
  s.tree_bytes = 2;
  const unsigned n = unsigned(raw[0] | (raw[1] << 8));
  if (n > kNodes) return false;
  s.tree[0][0] = s.tree[0][1] = int16_t(-(kEndSymbol + 1));
  for (unsigned i = 0; i < n; ++i) {
    read_tree_bytes(in, raw, 4);
    s.tree[i][0] = int16_t(raw[0] | (raw[1] << 8));
    s.tree[i][1] = int16_t(raw[2] | (raw[3] << 8));
  }
  s.tree_bytes = 2 + 4 * n;
  for (unsigned i = 0; i < n; ++i)
    for (int bit = 0; bit < 2; ++bit)
      if (s.tree[i][bit] >= int(n)) return false;
  return true;
}

void build_fast_table(Squeeze& s) {
  for (int x = 0; x < 256; ++x) {
    int node = 0;
    FastEntry e{0, 0, 0};
    for (int step = 1; step <= 8; ++step) {
      const int c = s.tree[node][(x >> (step - 1)) & 1];
      if (c < 0) {
        e.symbol = int16_t(-(c + 1));
        e.bits = uint8_t(step);
        break;
      }
      node = c;
    }
    if (e.bits == 0) e.node = uint8_t(node);
    s.fast[x] = e;
  }
}

void build_wide_table(Squeeze& s) {
  for (uint32_t x = 0; x < (1u << kWideBits); ++x) {
    WideEntry w{0, 0, 0};
    while (w.count < 4) {
      int c = 0, used = w.bits;
      while (used < kWideBits) {
        c = s.tree[c][(x >> used) & 1];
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
    s.wide[x] = w;
  }
}

// The stream's next bits, the earliest in the lowest place, taken straight from the
// input buffer.
struct BitWindow {
  PackedInput& in;
  uint64_t window = 0;
  int bits = 0;  // bits of the stream in the window

  void load() {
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
  }
  void consume(int n) {
    window >>= n;
    bits -= n;
  }
};

// Up to four lookups of the wide table, as many as a full window holds; the room behind
// the limit (kBlockSpare) takes the 16 bytes they may store before the limit test. Returns whether any
// symbol was written.
bool take_wide(const Squeeze& s, BitWindow& w, RunWriter& out) {
  int lookups = 0;
  while (w.bits >= kWideBits && lookups < 4) {
    const WideEntry e = s.wide[w.window & ((1u << kWideBits) - 1)];
    if (e.count == 0) break;
    std::memcpy(out.block + out.pos, &e.bytes, 4);
    out.pos += e.count;
    w.consume(e.bits);
    ++lookups;
  }
  if (lookups == 0) return false;
  out.check();
  return true;
}

// The next symbol: one lookup for a code of up to 8 bits, then one step per further bit
// from the node the table gives. -1 at the end of the data.
int next_symbol(const Squeeze& s, BitWindow& w) {
  if (w.bits == 0) return -1;
  const FastEntry e = s.fast[w.window & 0xFF];
  if (e.bits != 0) {
    if (e.bits > w.bits || e.symbol >= kEndSymbol) return -1;
    w.consume(e.bits);
    return e.symbol;
  }
  if (w.bits < 8) return -1;
  w.consume(8);
  int c = e.node;
  do {
    if (w.bits == 0) w.load();
    if (w.bits == 0) return -1;
    c = s.tree[c][w.window & 1];
    w.consume(1);
  } while (c >= 0);
  return -(c + 1);
}

}  // namespace

// Decoding ends at the end symbol, where the output reaches the member's unpacked length,
// or where the member's packed data ends. Some archivers leave the end symbol out: the
// padding bits of the last byte would then decode as further symbols, and a stream
// without its end symbol must never run on into the members behind it.
Decoded unsqueeze(PackedInput& in, RunWriter& out) {
  Squeeze s;
  if (!read_tree(in, s)) return Decoded::abandoned;
  build_fast_table(s);
  const bool wide = in.unread() >= kWideMinimum;
  if (wide) build_wide_table(s);
  BitWindow w{in};
  out.stop_at_length();
  while (!out.full) {
    // Refilling at every step while eight bytes are at hand costs less than a branch on
    // the bits left, which the processor cannot foresee.
    if (w.in.avail >= 8 || w.bits < 32) w.load();
    if (wide && !out.pending && take_wide(s, w, out)) continue;
    const int symbol = next_symbol(s, w);
    if (symbol < 0 || symbol >= kEndSymbol) break;
    out.put(uint8_t(symbol));
  }
  return Decoded::done;
}

// The same decoding one bit at a time from node 0, without the tables.
Decoded unsqueeze_reference(PackedInput& in, RunWriter& out) {
  Squeeze s;
  if (!read_tree(in, s)) return Decoded::abandoned;
  const uint64_t length = out.header_length;
  int byte = 0, bits_left = 0;
  for (;;) {
    const uint64_t written = out.written();
    if (written >= length) break;
    int c = 0;
    do {
      if (bits_left == 0) {
        byte = in.take();
        if (byte == kEnd) return Decoded::done;
        bits_left = 8;
      }
      c = s.tree[c][byte & 1];
      byte >>= 1;
      --bits_left;
    } while (c >= 0);
    int symbol = -(c + 1);
    if (symbol >= kEndSymbol) break;
    // A run is cut at the length: a count of n + 1 adds n copies.
    if (out.pending && symbol > 1) symbol = int(std::min<uint64_t>(symbol, length - written + 1));
    out.put(uint8_t(symbol));
  }
  return Decoded::done;
}

}  // namespace unbale
