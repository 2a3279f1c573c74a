// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "unbale/tests/support/arc_writer.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <queue>
#include <stdexcept>
#include <tuple>

namespace arc_test {

// CRC-16 taken low bit first (polynomial 0xA001), starting at 0 with no final XOR, so empty data
// gives 0. The table is built once, on the first call.
uint16_t crc16(std::span<const uint8_t> data) {
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t c = uint16_t(i);
      // Entry i is what eight single-bit steps make of the byte i, so the loop over the data needs
      // one lookup per byte; entry 1, for example, comes out as 0xC0C1.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
      t[i] = c;
    }
    return t;
  }();
  uint16_t crc = 0;
  for (uint8_t b : data) crc = uint16_t((crc >> 8) ^ table[(crc ^ b) & 0xFF]);
  return crc;
}

// Takes a whole run at a time: the byte itself, then counts for its repeats. Three 'a' give 61 90
// 03; 300 'x' give 78 90 FF 90 2E, which is 1 + 254 + 45 bytes.
Bytes rle_encode(std::span<const uint8_t> data) {
  Bytes out;
  out.reserve(data.size() + data.size() / 8 + 2);
  auto literal = [&](uint8_t b) {
    out.push_back(b);
    if (b == 0x90) out.push_back(0x00);
  };
  std::size_t i = 0;
  while (i < data.size()) {
    uint8_t b = data[i];
    std::size_t run = 1;
    while (i + run < data.size() && data[i + run] == b) ++run;
    i += run;
    literal(b);
    std::size_t copies = run - 1;  // repeats of the byte just written
    while (copies > 0) {
      // One repeat left over is shorter as the plain byte. For 0x90 the plain form would itself
      // take two bytes, so it gets a count too: two of them give 90 00 90 02.
      if (copies == 1 && b != 0x90) {
        out.push_back(b);
        break;
      }
      std::size_t n = std::min<std::size_t>(copies, 254);
      out.push_back(0x90);
      // The stored count includes the byte already written, hence n + 1; the cap of 254 on n keeps
      // it within one byte.
      out.push_back(static_cast<uint8_t>(n + 1));
      copies -= n;
    }
  }
  return out;
}

namespace {

// Collects bits into bytes, the first bit in the lowest place. Between calls bits is 0 to 7 and
// acc holds just the bits not yet written.
struct BitWriter {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  void put(bool bit) {
    acc |= uint32_t(bit) << bits;
    if (++bits == 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
      bits = 0;
    }
  }
  void finish() {
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
    acc = 0;
    bits = 0;
  }
};

// Little-endian. The masks keep the low 16 bits, so a negative leaf reference goes out in two's
// complement.
void put_u16(Bytes& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void put_u32(Bytes& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

// The coding of squeeze(), and where its data's codes end in their last byte.
Bytes squeeze_with(std::span<const uint8_t> data, const SqueezeOptions& options, int& spare_bits) {
  // The steps depend on each other: symbol weights, tree, breadth-first node numbers, codes from
  // the tree, then the node table and the bits.
  Bytes rle = rle_encode(data);
  constexpr int kEndSymbol = 256;
  std::vector<uint64_t> freq(257, 0);
  for (uint8_t b : rle) ++freq[b];
  // Padding symbols need a weight as well; without one they would have no leaf, and their empty
  // codes would write nothing.
  for (uint8_t b : options.padding) ++freq[b];
  if (options.end_symbol) freq[kEndSymbol] = 1;
  if (std::count(freq.begin(), freq.end(), 0u) == 257) freq[0] = 1;  // a tree of one leaf

  // Huffman tree: references >= 0 are internal nodes (index into children), < 0 leaves.
  std::vector<std::array<int, 2>> children;
  using Item = std::tuple<uint64_t, int, int>;  // weight, order, reference
  // Smallest weight first. Equal weights go by order, which is unique, so the same input gives the
  // same tree on every run.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  int order = 0;
  for (int s = 0; s <= kEndSymbol; ++s)
    if (freq[s] > 0) queue.emplace(freq[s], order++, -(s + 1));
  if (queue.size() == 1) {
    // One symbol only: a root with the same leaf on both sides gives it a 1-bit code.
    auto [w, o, ref] = queue.top();
    queue.pop();
    children.push_back({ref, ref});
    queue.emplace(w, order++, 0);
  }
  // Joins the two lightest entries until one is left. Weights 1, 2 and 4 become 3 and 4, then 7,
  // which gives code lengths 2, 2 and 1.
  while (queue.size() > 1) {
    auto [w0, o0, r0] = queue.top();
    queue.pop();
    auto [w1, o1, r1] = queue.top();
    queue.pop();
    children.push_back({r0, r1});
    queue.emplace(w0 + w1, order++, int(children.size()) - 1);
  }
  int root = std::get<2>(queue.top());

  // Number the nodes breadth first so that the root is node 0.
  std::vector<int> number(children.size(), -1), by_number;
  by_number.push_back(root);
  number[root] = 0;
  // by_number grows while it is walked, so the loop goes by index; a range-for would hold
  // iterators that push_back can invalidate.
  for (std::size_t k = 0; k < by_number.size(); ++k)
    for (int ref : children[by_number[k]])
      if (ref >= 0 && number[ref] < 0) {
        number[ref] = int(by_number.size());
        by_number.push_back(ref);
      }

  // One code per symbol, as the branches from the root down; the first element is the first bit
  // written.
  std::vector<std::vector<bool>> codes(257);
  std::vector<std::pair<int, std::vector<bool>>> stack{{root, {}}};
  while (!stack.empty()) {
    // This copies the entry, so node and prefix stay valid after the pop and while new entries are
    // pushed.
    auto [node, prefix] = stack.back();
    stack.pop_back();
    for (int bit = 0; bit < 2; ++bit) {
      auto code = prefix;
      code.push_back(bit);
      // A leaf for symbol s is -(s + 1), which keeps symbol 0 apart from node 0. The emptiness
      // test below matters when both sides of the root are the same leaf: the code for bit 0 is
      // kept.
      int ref = children[node][bit];
      if (ref >= 0)
        stack.emplace_back(ref, code);
      else if (codes[-ref - 1].empty())
        codes[-ref - 1] = code;
    }
  }

  Bytes out;
  // Every child takes 16 bits: an inner node by its new number, a leaf by its negative reference.
  // The end symbol 256 is -257, stored as 0xFEFF.
  put_u16(out, uint32_t(by_number.size()));
  for (int node : by_number)
    for (int ref : children[node]) put_u16(out, uint16_t(ref >= 0 ? number[ref] : ref));
  BitWriter bits;
  for (uint8_t b : rle)
    for (bool bit : codes[b]) bits.put(bit);
  if (options.end_symbol)
    for (bool bit : codes[kEndSymbol]) bits.put(bit);
  // Measured before the padding goes in, and counting a part-filled byte: with 3 bits in the last
  // byte, 5 are spare; with none, 0.
  const std::size_t data_bytes = bits.out.size() + (bits.bits > 0 ? 1 : 0);
  spare_bits = (8 - bits.bits) % 8;
  for (uint8_t b : options.padding)
    for (bool bit : codes[b]) bits.put(bit);
  bits.finish();
  // This can only shorten the output, since finish() has written the part-filled byte by now.
  // Padding bits inside the last data byte survive the cut.
  if (!options.whole_padding) bits.out.resize(data_bytes);
  out.insert(out.end(), bits.out.begin(), bits.out.end());
  return out;
}

}  // namespace

Bytes squeeze(std::span<const uint8_t> data, const SqueezeOptions& options) {
  int spare_bits;
  return squeeze_with(data, options, spare_bits);
}

// Does the whole coding to find out, because the padding changes the weights and so the code
// lengths. The answer holds only for the same data and options.
int squeeze_spare_bits(std::span<const uint8_t> data, const SqueezeOptions& options) {
  int spare_bits;
  squeeze_with(data, options, spare_bits);
  return spare_bits;
}

namespace {

// The string table of the hashed coding, as the compressor keeps it.
struct HashedTable {
  std::array<bool, 4096> used{};
  std::array<uint8_t, 4096> suffix{};
  // The next entry of the collision chain; 0 ends the chain, so a link to entry 0 cannot be told
  // from no link.
  std::array<uint16_t, 4096> next{};
  std::array<uint16_t, 4096> pred{};

  // Bits 6 to 17 of a square; v is at most 0xFFFF, so the square fits in 32 bits. For the single
  // byte 'A', pred 0xFFFF wraps the sum to 64, v is 2112 and the entry is 64.
  static int hash(uint16_t pred, uint8_t c) {
    uint32_t v = (uint16_t(pred + c)) | 0x0800;
    return int(((v * v) >> 6) & 0x0FFF);
  }
  // Picks the entry for a new string and, on a collision, already links it to the end of the
  // chain. The caller must fill it at once. At least one entry must be free, or the search below
  // never ends.
  int slot(uint16_t p, uint8_t c) {
    int h = hash(p, c);
    if (!used[h]) return h;
    int e = h;
    while (next[e] != 0) e = next[e];
    // The search starts 101 entries past the chain's end and wraps around: from 4000 it starts at
    // 5.
    int i = (e + 101) & 0x0FFF;
    while (used[i]) i = (i + 1) & 0x0FFF;
    next[e] = uint16_t(i);
    return i;
  }
  // The entry number returned is the string's code. No check for duplicates is made here.
  int add(uint16_t p, uint8_t c) {
    int i = slot(p, c);
    used[i] = true;
    next[i] = 0;
    pred[i] = p;
    suffix[i] = c;
    return i;
  }
  // Looks along the chain that starts at the string's hash; a string placed behind a
  // link to entry 0 is not found, and the compressor adds it again, as the decoder does.
  int find(uint16_t p, uint8_t c) const {
    int i = hash(p, c);
    if (!used[i]) return -1;
    for (;;) {
      if (pred[i] == p && suffix[i] == c) return i;
      if (next[i] == 0) return -1;
      i = next[i];
    }
  }
  // Enters the 256 single bytes, with 0xFFFF as their predecessor. The order is part of the
  // coding: collisions move later entries, so another order would give other codes.
  std::array<uint16_t, 256> init() {
    std::array<uint16_t, 256> roots{};
    for (int c = 0; c < 256; ++c) roots[c] = uint16_t(add(0xFFFF, uint8_t(c)));
    return roots;
  }
};

// Two codes share three bytes, high bits first: 0x123 and 0x456 give 12 34 56. A last code without
// a partner takes two bytes, with the low four bits 0.
void put_codes12(Bytes& out, const std::vector<uint16_t>& codes) {
  for (std::size_t k = 0; k < codes.size(); k += 2) {
    uint16_t a = codes[k];
    out.push_back(uint8_t(a >> 4));
    if (k + 1 < codes.size()) {
      uint16_t b = codes[k + 1];
      out.push_back(uint8_t(((a & 0x0F) << 4) | (b >> 8)));
      out.push_back(uint8_t(b & 0xFF));
    } else {
      out.push_back(uint8_t((a & 0x0F) << 4));
    }
  }
}

}  // namespace

// Greedy LZW: w is the code of the longest known string that ends at the current byte. "ABAB"
// without run-length packing gives the codes of A, B and AB. Empty input gives no bytes.
Bytes crunch_hashed(std::span<const uint8_t> data, bool rle) {
  Bytes input = rle ? rle_encode(data) : Bytes(data.begin(), data.end());
  Bytes out;
  if (input.empty()) return out;
  auto table = std::make_unique<HashedTable>();
  auto roots = table->init();
  // The 4096 entries less the 256 single bytes. Once this reaches 0 the table stays as it is,
  // which also keeps slot() from searching a full table.
  int free_entries = 3840;
  std::vector<uint16_t> codes;
  uint16_t w = roots[input[0]];
  for (std::size_t i = 1; i < input.size(); ++i) {
    uint8_t c = input[i];
    int found = table->find(w, c);
    if (found >= 0) {
      w = uint16_t(found);
      continue;
    }
    codes.push_back(w);
    if (free_entries > 0) {
      table->add(w, c);
      --free_entries;
    }
    w = roots[c];
  }
  // The string still being matched has no code out yet, so one code is always due here.
  codes.push_back(w);
  put_codes12(out, codes);
  return out;
}

// Searches a freshly initialised table for such an entry, so free entries and single-byte codes
// are those at the start of a stream.
Bytes circular_hashed_stream() {
  auto table = std::make_unique<HashedTable>();
  auto roots = table->init();
  // An unused entry x whose slot for the pair (x, b) is x itself: after the codes x and b
  // the decoder links x to itself, and the code x then never reaches a single byte.
  for (int x = 0; x < 4096; ++x) {
    if (table->used[x]) continue;
    for (int b = 0; b < 256; ++b)
      if (HashedTable::hash(uint16_t(x), uint8_t(b)) == x) {
        Bytes out;
        put_codes12(out, {uint16_t(x), roots[b], uint16_t(x), roots[b]});
        return out;
      }
  }
  throw std::logic_error("no self-linking entry");
}

namespace {

// The compressor's dictionary of (code, byte) pairs, cleared by bumping a generation.
struct PairTable {
  // A power of two, as the masks below require. At 13 bits at most 7935 strings (257 to 8191) are
  // live at once, so a probe always meets an empty slot.
  static constexpr int kSize = 1 << 15;
  std::vector<uint32_t> key = std::vector<uint32_t>(kSize), generation = std::vector<uint32_t>(kSize);
  std::vector<uint16_t> value = std::vector<uint16_t>(kSize);
  // Starts at 1 because the generation fields start at 0: a slot whose generation differs counts
  // as empty.
  uint32_t current = 1;
  // Multiplicative hash; the shift by 17 leaves the top 15 bits, exactly an index below kSize.
  static uint32_t start(uint32_t k) { return (k * 2654435761u) >> 17; }
  int find(uint32_t k) const {
    for (uint32_t i = start(k);; i = (i + 1) & (kSize - 1)) {
      if (generation[i] != current) return -1;
      if (key[i] == k) return value[i];
    }
  }
  // Does not look for an equal key, so it is to be called after find() has returned -1. A slot of
  // an older generation is simply reused.
  void add(uint32_t k, uint16_t v) {
    uint32_t i = start(k);
    while (generation[i] == current) i = (i + 1) & (kSize - 1);
    generation[i] = current;
    key[i] = k;
    value[i] = v;
  }
  void clear() { ++current; }
};

// Writes codes in groups of width bytes (8 codes each), least significant bit first, and
// follows the decoder's count of defined codes to know when the width grows.
struct GroupWriter {
  Bytes& out;
  int max_width;
  int width = 9;
  uint32_t width_limit = 511;
  // Runs behind the compressor's own free_code, since a decoder can complete a string only when
  // the following code arrives. The width must follow this count, not free_code.
  uint32_t decoder_next = 257;  // the decoder's next_free
  bool first = true;
  uint64_t acc = 0;
  int bits = 0;
  int group_codes = 0;
  int group_bytes = 0;

  // Fills a started group up to width bytes. Three 9-bit codes make 27 bits, so 3 bytes are
  // already out; the fourth takes the last 3 bits and 5 zero bytes follow. On a group boundary
  // nothing is written.
  void pad_group() {
    if (group_codes == 0) return;
    while (bits > 0) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      bits = std::max(0, bits - 8);
      ++group_bytes;
    }
    for (; group_bytes < width; ++group_bytes) out.push_back(0);
    acc = 0;
    bits = 0;
    group_codes = group_bytes = 0;
  }
  // At the widest setting the limit is one higher, a value decoder_next can reach but not pass, so
  // the width stops growing there.
  void set_width(int w) {
    width = w;
    width_limit = (w == max_width) ? (1u << w) : (1u << w) - 1;
  }
  void put(uint32_t code) {
    // Tested before the code is written, so this code already has the new width. The old group
    // must be padded first, while width still has its old value.
    if (decoder_next > width_limit) {
      pad_group();
      set_width(width + 1);
    }
    acc |= uint64_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
      ++group_bytes;
    }
    // Eight codes of width bits are exactly width bytes, so no bits are left over when a group
    // ends.
    if (++group_codes == 8) group_codes = group_bytes = 0;
  }
  // The first code of the stream defines no string. After clear() the count starts at 256 instead,
  // so the first code there brings it to 257, the same position.
  void code(uint32_t c) {
    put(c);
    if (!first && decoder_next < (1u << max_width)) ++decoder_next;
    first = false;
  }
  void clear() {
    // Goes through put() because a clear code defines no string. Its group is padded at the old
    // width before the width returns to 9.
    put(256);
    pad_group();
    set_width(9);
    decoder_next = 256;
  }
  // Writes only the part-filled byte; the last group is not padded to its full size.
  void finish() {
    if (bits > 0) out.push_back(uint8_t(acc));
    bits = 0;
  }
};

}  // namespace

// Codes below 256 are the bytes themselves, 256 clears, and strings start at 257. Empty input
// gives the single byte 12 for max_width 12 and nothing for 13.
Bytes crunch_dynamic(std::span<const uint8_t> data, int max_width, DynamicOptions options) {
  Bytes input = (max_width == 12) ? rle_encode(data) : Bytes(data.begin(), data.end());
  Bytes out;
  if (max_width == 12) out.push_back(12);
  if (input.empty()) return out;
  const uint32_t max_codes = 1u << max_width;
  PairTable table;
  GroupWriter writer{out, max_width};
  uint32_t free_code = 257;
  int since_clear = 0;
  uint32_t w = input[0];
  for (std::size_t i = 1; i < input.size(); ++i) {
    uint8_t c = input[i];
    uint32_t k = (w << 8) | c;
    int found = table.find(k);
    if (found >= 0) {
      w = uint32_t(found);
      continue;
    }
    writer.code(w);
    ++since_clear;
    bool clear = options.clear_every > 0 && since_clear >= options.clear_every;
    // With 12 bits the strings 257 to 4095 fit; the next unknown string finds the table full and
    // brings the clear code, or leaves the table unchanged when clear_when_full is off.
    if (free_code < max_codes) {
      table.add(k, uint16_t(free_code++));
    } else if (options.clear_when_full) {
      clear = true;
    }
    // The writer, the dictionary and free_code must start over together, or later codes would name
    // strings from before the clear. The byte c has not been coded yet and becomes the first
    // string afterwards.
    if (clear) {
      writer.clear();
      table.clear();
      free_code = 257;
      since_clear = 0;
    }
    w = c;
  }
  writer.code(w);
  writer.finish();
  return out;
}

// Any method number without a case of its own also gets the bytes unchanged.
Bytes encode(int method, std::span<const uint8_t> data) {
  switch (method) {
    case 3: return rle_encode(data);
    case 4: return squeeze(data);
    case 5: return crunch_hashed(data, false);
    case 6: return crunch_hashed(data, true);
    case 8: return crunch_dynamic(data, 12);
    case 9: return crunch_dynamic(data, 13);
    default: return Bytes(data.begin(), data.end());
  }
}

// A name of 13 bytes or more fills the field and leaves no terminating 0. The tail starts after
// that 0: behind a 5-byte name it begins at byte 6 and has room for 7 bytes.
std::array<uint8_t, 13> name_field(const Member& member) {
  std::array<uint8_t, 13> field{};
  std::size_t n = std::min<std::size_t>(member.name.size(), 13);
  std::memcpy(field.data(), member.name.data(), n);
  for (std::size_t k = 0; k < member.name_tail.size() && n + 1 + k < 13; ++k)
    field[n + 1 + k] = member.name_tail[k];
  return field;
}

// 29 bytes, or 25 for method 1, which has no unpacked size. The optional fields let a header
// disagree with its data; otherwise the CRC and length are those of the unpacked bytes.
Bytes header_bytes(const Member& member, uint32_t packed_size) {
  Bytes out;
  out.reserve(29);
  out.push_back(0x1A);
  out.push_back(uint8_t(member.method));
  for (uint8_t b : name_field(member)) out.push_back(b);
  put_u32(out, member.packed_size.value_or(packed_size));
  put_u16(out, member.date);
  put_u16(out, member.time);
  put_u16(out, member.crc.value_or(crc16(member.data)));
  if (member.method != 1) put_u32(out, member.unpacked_size.value_or(uint32_t(member.data.size())));
  return out;
}

Bytes write_archive(std::span<const Member> members, const ArchiveOptions& options) {
  Bytes out = options.prefix;
  for (const Member& member : members) {
    // Ready-made packed data gets the password as well. The key starts again at its first byte for
    // each member, and XOR leaves the length unchanged.
    Bytes packed = member.packed ? *member.packed : encode(member.method, member.data);
    if (!options.password.empty())
      for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] ^= uint8_t(options.password[i % options.password.size()]);
    Bytes header = header_bytes(member, uint32_t(packed.size()));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), packed.begin(), packed.end());
  }
  if (options.end_mark) {
    out.push_back(0x1A);
    out.push_back(0x00);
  }
  if (!options.comment.empty()) {
    // Offsets count from the start of out, prefix included. The text is cut to 32 bytes and
    // followed by at least 4 zeros. With 100 bytes before it, the text is at 100, the four marker
    // bytes at 136, and the stored offset is 132.
    uint32_t record = uint32_t(out.size());
    Bytes text(36, 0);
    std::memcpy(text.data(), options.comment.data(), std::min<std::size_t>(options.comment.size(), 32));
    out.insert(out.end(), text.begin(), text.end());
    for (int b : {int('Z'), int('R'), 0xAA, 0x55}) out.push_back(uint8_t(b));
    put_u32(out, record + 32);
  }
  return out;
}

namespace {
// A xorshift generator. The + 1 matters for seed 0: a state of 0 would stay 0 for ever.
struct Random {
  uint64_t state;
  explicit Random(uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
  }
};
}  // namespace

Bytes random_bytes(std::size_t size, uint32_t seed) {
  Random r(seed);
  Bytes out(size);
  for (auto& b : out) b = uint8_t(r.next());
  return out;
}

Bytes english_text(std::size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
      "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
      "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
      "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "archive",
      "member", "program", "disk", "file", "table", "string", "window", "picture", "colour",
      "question", "between", "through", "people", "number", "little", "country", "morning",
      "evening", "together", "without", "another", "because", "different", "important",
      "government", "something", "children", "remember", "thought", "nothing", "everything",
      "harbour", "lighthouse", "mountain", "river", "winter", "summer", "journey", "letter",
      "quietly", "suddenly", "carefully", "yesterday", "machine", "engine", "signal", "garden"};
  constexpr int kWords = int(std::size(words));
  Random r(seed);
  Bytes out;
  out.reserve(size + 80);
  std::size_t line = 0;
  bool capital = true;
  while (out.size() < size) {
    // Common words far more often than rare ones, as in real text.
    uint32_t x = r.next() % 1000;
    // Squaring x favours the front of the list: x = 500 lands a quarter of the way in, so about
    // half of the draws come from the first quarter.
    int index = int((uint64_t(x) * x * kWords) / 1000000);
    std::string word = words[std::min(index, kWords - 1)];
    // Works because each word in the list starts with a lower-case letter.
    if (capital) word[0] = char(word[0] - 'a' + 'A');
    capital = false;
    uint32_t p = r.next() % 100;
    if (p < 6) {
      word += '.';
      capital = true;
    } else if (p < 10) {
      word += ',';
    }
    // Counts the space before the word, so a line has at most 72 characters before its CR LF.
    if (line + word.size() + 1 > 72) {
      out.push_back('\r');
      out.push_back('\n');
      line = 0;
    } else if (line > 0) {
      out.push_back(' ');
      ++line;
    }
    out.insert(out.end(), word.begin(), word.end());
    line += word.size();
  }
  // The last word usually overshoots; the cut gives exactly size bytes, even if it falls inside a
  // word or between CR and LF.
  out.resize(size);
  return out;
}

void write_file(const std::string& path, std::span<const uint8_t> data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  // Catches a failed open too, since a write to a stream in a failed state leaves it failed.
  if (!f) throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

TempDir::TempDir() {
  // A writable array, because mkdtemp puts the chosen name in place of the X's.
  char pattern[] = "/tmp/unbale_test_XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS removes
  // symbolic links themselves instead of following them.
  nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

// args[0] must be the program's path: execv does not search PATH, and a relative path is resolved
// from dir, after the chdir. Standard error stays the caller's.
int run_program(const std::string& dir, const std::vector<std::string>& args, std::string& out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers the child
    // inherited from the test program. The parent sees exit code 127, as it does for a failed
    // chdir.
    _exit(127);
  }
  // The parent's copy of the write end has to go, or the read loop would never see the end of the
  // output.
  close(pipe_fds[1]);
  out.clear();
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  // Waits only after reading to the end: a child with more output than the pipe holds would
  // otherwise block while the parent waits for it. A child ended by a signal gives -1.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace arc_test
