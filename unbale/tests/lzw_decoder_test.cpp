// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The LZW decoders inside the test program: hand-made code streams for the rules that a
// valid compressor seldom exercises, and the fast dynamic decoder against the
// straightforward one, also on damaged streams.
#include <gtest/gtest.h>

#include "unbale/tests/lzw_util.h"
#include "unbale/tests/support/lzw_reference.h"

namespace {

using arc_test::Bytes;
using lzw_test::CodePacker;
using lzw_test::decode_packed;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Method 8 packed data: the width byte, then the codes.
Bytes method8(Bytes codes) {
  codes.insert(codes.begin(), 12);
  return codes;
}

TEST(DynamicCodes, SingleCodesNextFreeAndFirstCodeAbove255) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
    std::string expected;
  };
  const Case cases[] = {
      {"one code in a last group of 2 bytes", {'a'}, "a"},
      {"code equal to next_free repeats the previous string and its first byte",
       {'a', 'b', 258, 259},
       "ab" "bb" "bbb"},
      {"a defined string", {'a', 'b', 'c', 257, 258}, "abc" "ab" "bc"},
      {"first code 256 or more gives its low 8 bits", {256 + 'x', 'y'}, "xy"},
  };
  for (const Case& c : cases) {
    CodePacker p;
    for (uint32_t code : c.codes) p.put(code, 9);
    const Bytes packed = p.finish();
    EXPECT_EQ(decode_packed(9, packed), text(c.expected)) << c.what;
    EXPECT_EQ(decode_packed(8, method8(packed)), text(c.expected)) << c.what;
  }
}

TEST(DynamicCodes, ClearCodeRestartsTableAndDropsRestOfGroup) {
  CodePacker p;
  p.put('a', 9);
  p.put('b', 9);  // defines 257 = "ab"
  p.put(256, 9);
  p.put('Z', 9);  // the rest of the group is padding
  p.put('Z', 9);
  p.pad();
  p.put('c', 9);  // defines the unused entry 256
  p.put(257, 9);  // next_free again: "c" + "c", not the old "ab"
  const Bytes packed = p.finish();
  EXPECT_EQ(decode_packed(9, packed), text("abccc"));
  EXPECT_EQ(decode_packed(8, method8(packed)), text("abccc"));
}

// With one code dropped the entry 511 is defined by the group's first code, so the width
// grows inside a group: the other 7 codes of that group are padding.
TEST(DynamicCodes, WidthGrowsInsideGroupAndItsRestIsDropped) {
  for (int method : {8, 9}) {
    CodePacker p;
    Bytes expected;
    p.put(300, 9);  // old_code 300 is not defined yet
    expected.push_back(300 & 0xFF);
    p.put(400, 9);  // neither defined nor being defined: dropped, writes nothing
    for (int k = 2; k <= 256; ++k) {  // codes 2 to 256 define entries 257 to 511
      uint8_t b = uint8_t('A' + k % 26);
      p.put(b, 9);
      expected.push_back(b);
    }
    for (int k = 0; k < 7; ++k) p.put('#', 9);
    p.put('O', 10);
    p.put('K', 10);
    p.put(512, 10);  // defined by the code 'O': the last 9-bit byte, then 'O'
    expected.push_back('O');
    expected.push_back('K');
    expected.push_back(uint8_t('A' + 256 % 26));
    expected.push_back('O');
    Bytes packed = p.finish();
    if (method == 8) packed = method8(packed);
    EXPECT_EQ(decode_packed(method, packed), expected) << "method " << method;
  }
}

TEST(DynamicCodes, DroppedCodeKeepsOldCodeForMethod8AndTakesItForMethod9) {
  // 300 is being defined ("yy") and becomes old_code; 260 is then neither defined nor
  // being defined and is dropped. The next entry's prefix is old_code: 300 for method 8,
  // 260 for method 9, and 260 is defined right after, so the two read 259 differently.
  CodePacker p;
  for (uint32_t c : {uint32_t('x'), uint32_t('y'), 300u, 260u, uint32_t('z'), uint32_t('w'), 259u}) p.put(c, 9);
  const Bytes packed = p.finish();
  EXPECT_EQ(decode_packed(9, packed), text("xyyyzw" "zwz"));
  Bytes expected8 = text("xyyyzw");
  for (uint8_t b : {0, 0, int('z')}) expected8.push_back(b);
  EXPECT_EQ(decode_packed(8, method8(packed)), expected8);
}

TEST(DynamicCodes, FullTableKeepsWidthAndStillDecodes) {
  for (int method : {8, 9}) {
    const Bytes data = arc_test::random_bytes(120000, 7);
    const Bytes packed = arc_test::crunch_dynamic(data, method == 8 ? 12 : 13, {false, 0});
    EXPECT_EQ(decode_packed(method, packed), data) << "method " << method;
  }
}

// Streams of every shape through the fast decoder and the straightforward one, with the
// largest and the smallest output block (flushes inside strings and runs).
TEST(DynamicCodes, FastDecoderMatchesReference) {
  std::vector<Bytes> inputs = {
      arc_test::english_text(70000, 1),
      arc_test::random_bytes(30000, 2),
      Bytes(20000, 0x90),
      Bytes(5000, 'x'),
  };
  Bytes mixed = arc_test::english_text(20000, 3);
  for (int k = 0; k < 4000; k += 13) mixed[k] = 0x90;
  inputs.push_back(mixed);
  for (int method : {8, 9}) {
    const int width = method == 8 ? 12 : 13;
    std::vector<Bytes> streams;
    for (const Bytes& in : inputs) {
      streams.push_back(arc_test::crunch_dynamic(in, width));
      streams.push_back(arc_test::crunch_dynamic(in, width, {true, 300}));
      // Damaged copies: a few bytes changed.
      Bytes damaged = streams.back();
      const Bytes noise = arc_test::random_bytes(16, uint32_t(damaged.size()));
      for (int k = 0; k < 8; ++k) damaged[(noise[2 * k] * 977u + noise[2 * k + 1] * 131u) % damaged.size()] ^= 0x5A;
      streams.push_back(damaged);
    }
    for (uint32_t seed = 10; seed < 20; ++seed) streams.push_back(arc_test::random_bytes(3000 + seed * 500, seed));
    for (const Bytes& s : streams) {
      const Bytes expected = arc_test::reference_uncrunch_dynamic(s, width);
      EXPECT_EQ(decode_packed(method, s), expected) << "method " << method << ", " << s.size() << " bytes";
      EXPECT_EQ(decode_packed(method, s, 16 * 896), expected) << "small block, method " << method;
    }
  }
}

// A long run makes strings of every length; their sum passes the decoder's string store,
// so that the later strings are walked into the output instead.
TEST(DynamicCodes, RunLongerThanTheStringStore) {
  const Bytes run(6 << 20, 'r');
  const Bytes packed = arc_test::crunch_dynamic(run, 13);
  EXPECT_EQ(decode_packed(9, packed), run);
  EXPECT_EQ(decode_packed(9, packed, 16 * 896), run);
  Bytes packed8 = arc_test::crunch_dynamic(Bytes(6 << 20, 'r'), 12);
  EXPECT_EQ(decode_packed(8, packed8), run);
}

TEST(DynamicCodes, LongChainsOfDamagedStreamAreCut) {
  // Each code defines an entry whose prefix is the entry itself (old_code = c above
  // next_free), building a circle that the walk must cut at 8,190 links.
  CodePacker p;
  p.put('q', 9);
  p.put(258, 9);  // old_code 'q' < next_free: "qq", defines 257; old_code 258
  p.put('r', 9);  // defines 258 = (258, 'r'): a circle
  p.put(258, 9);
  const Bytes packed = p.finish();
  const Bytes expected = arc_test::reference_uncrunch_dynamic(packed, 13);
  ASSERT_EQ(expected.size(), 3 + 1 + 8191u);
  EXPECT_EQ(decode_packed(9, packed), expected);
}

TEST(HashedCodes, OddNumberOfCodesAndPendingEntry) {
  // "abc": three codes, the last one in 2 bytes whose low nibble is not used.
  const Bytes abc = arc_test::crunch_hashed(text("abc"), false);
  EXPECT_EQ(abc.size(), 5u);
  EXPECT_EQ(decode_packed(5, abc), text("abc"));
  Bytes odd = abc;
  odd.back() |= 0x0F;
  EXPECT_EQ(decode_packed(5, odd), text("abc"));
  // A run makes the compressor use the entry it has just added, which the decoder has not
  // defined yet.
  const Bytes run(1000, 'z');
  EXPECT_EQ(decode_packed(5, arc_test::crunch_hashed(run, false)), run);
  // Past 3,840 additions the table stops growing, and the codes still decode.
  const Bytes noise = arc_test::random_bytes(40000, 5);
  EXPECT_EQ(decode_packed(5, arc_test::crunch_hashed(noise, false), 16 * 896), noise);
  EXPECT_EQ(decode_packed(6, arc_test::crunch_hashed(noise, true), 16 * 896), noise);
}

// Valid streams with codes changed to other values, among them unused entries, which leave
// the decoder's old_code on an entry without a string; only those whose chains stay finite.
TEST(HashedCodes, DamagedStreamsMatchReference) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const bool runs = seed % 2 == 0;
    const Bytes data = seed % 3 ? arc_test::english_text(20000, seed) : arc_test::random_bytes(8000, seed);
    Bytes packed = arc_test::crunch_hashed(data, runs);
    const Bytes noise = arc_test::random_bytes(8, seed * 7);
    for (int k = 0; k < 4; ++k) packed[(noise[2 * k] * 251u + noise[2 * k + 1] * 17u + seed * 97u) % packed.size()] ^= uint8_t(1 << (seed % 8));
    bool overflow = false;
    const Bytes expected = arc_test::reference_uncrunch_hashed(packed, runs, overflow);
    if (overflow) continue;
    ++compared;
    EXPECT_EQ(decode_packed(runs ? 6 : 5, packed, 16 * 896), expected) << "seed " << seed;
  }
  EXPECT_GT(compared, 40);
}

TEST(HashedCodes, EndsEarlyWithoutWriting) {
  EXPECT_TRUE(decode_packed(5, Bytes{0x12}).empty());
}

}  // namespace
