// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Members decoded from memory: every method's fast and plain forms give the member's bytes
// and CRC, also with a password, a small output block and a length that cuts the output;
// and the verdicts of damaged members.
#include <gtest/gtest.h>

#include "unbale/memory_decode.h"
#include "unbale/tests/support/arc_writer.h"

namespace {

using arc_test::Bytes;
using unbale::Decoded;
using unbale::MemoryDecodeOptions;

Bytes with_key(Bytes b, const std::string& key) {
  for (std::size_t i = 0; i < b.size(); ++i) b[i] ^= uint8_t(key[i % key.size()]);
  return b;
}

TEST(MemoryDecode, EveryMethodBothFormsKeyBlockAndLength) {
  Bytes data = arc_test::english_text(70000, 3);
  data.insert(data.end(), 300, 0x90);  // markers, and a run longer than a block's spare room
  data.insert(data.end(), 2000, 'x');
  struct Case {
    std::string key;
    uint32_t block_limit;  // 0: the largest
    uint32_t length;       // 0: the member's own
  };
  const Case cases[] = {{"", 0, 0}, {"SECRET", 0, 0}, {"", 9000, 0}, {"K", 8300, 0}, {"", 0, 41234}, {"", 9000, 1}};
  for (int method : {1, 2, 3, 4, 5, 6, 8, 9}) {
    const Bytes packed = arc_test::encode(method, data);
    for (const Case& c : cases) {
      for (bool plain : {false, true}) {
        SCOPED_TRACE("method " + std::to_string(method) + " key '" + c.key + "' block " +
                     std::to_string(c.block_limit) + " length " + std::to_string(c.length) + (plain ? " plain" : ""));
        MemoryDecodeOptions options;
        options.password = c.key;
        options.plain = plain;
        options.block_limit = c.block_limit;
        const Bytes input = c.key.empty() ? packed : with_key(packed, c.key);
        const uint32_t length = c.length != 0 ? c.length : uint32_t(data.size());
        const auto got = unbale::decode_memory(method, input, length, options);
        const Bytes expected(data.begin(), data.begin() + length);
        EXPECT_EQ(got.verdict, Decoded::done);
        EXPECT_TRUE(got.bytes == expected);
        EXPECT_EQ(got.crc, arc_test::crc16(expected));
      }
    }
  }
}

TEST(MemoryDecode, VerdictsOfDamagedMembers) {
  struct Case {
    int method;
    Bytes packed;
    Decoded verdict;
    bool overran;
  };
  const Case cases[] = {
      {4, {0x01, 0x01}, Decoded::abandoned, false},                          // 257 nodes
      {4, {0x01, 0x00, 0x05, 0x00, 0xFE, 0xFE}, Decoded::abandoned, false},  // node 5 of 1
      {4, {0x01, 0x00, 0xFE, 0xFF}, Decoded::done, true},                    // the tree runs past the data
      {5, arc_test::circular_hashed_stream(), Decoded::table_overflow, false},
      {7, {1, 2, 3}, Decoded::abandoned, false},  // no such method
  };
  for (const Case& c : cases) {
    for (bool plain : {false, true}) {
      MemoryDecodeOptions options;
      options.plain = plain;
      const auto got = unbale::decode_memory(c.method, c.packed, UINT32_MAX, options);
      EXPECT_EQ(got.verdict, c.verdict) << c.method;
      EXPECT_EQ(got.overran, c.overran) << c.method;
    }
  }
}

}  // namespace
