// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extractor's routines on their own: CRC-16/ARC, name matching, the run-length rule,
// the decoders against their straightforward forms, the disk-call scan, console text.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <queue>
#include <random>

#include "core_util.h"
#include "unbale/console.h"
#include "unbale/decoders.h"
#include "unbale/io.h"
#include "unbale/messages.h"
#include "unbale/methods.h"
#include "unbale/safe_names.h"
#include "unbale/state.h"

using namespace core_test;

namespace {

// The table entries pin the start of the CRC table, and the sum of "123456789" from a start value
// of 0 pins the whole loop. A length of 0 must hand back the start value untouched, here 0x1234.
TEST(Crc, TableAndCheckValue) {
  const uint16_t first[8] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(unbale::crc_table()[i], first[i]);
  const Bytes check = text_bytes("123456789");
  EXPECT_EQ(unbale::crc16_update(check.data(), check.size(), 0), 0xBB3D);
  EXPECT_EQ(unbale::crc16_update(check.data(), 0, 0x1234), 0x1234);
}

// The lengths sit on both sides of 8, 16 and 64 and the offsets give odd starting addresses, so a
// form that takes several bytes at once is tested on its leftovers too. The furthest byte read is
// 3 + 4990, inside the 5000 of data.
TEST(Crc, FastFormEqualsReference) {
  std::mt19937 rng(7);
  Bytes data(5000);
  for (auto& b : data) b = uint8_t(rng());
  for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 1000, 4990}) {
    for (std::size_t offset : {0, 1, 3}) {
      // A random start value checks that a sum carried over from an earlier piece of data enters
      // both forms alike.
      const uint16_t start = uint16_t(rng());
      EXPECT_EQ(unbale::crc16_update(data.data() + offset, length, start),
                unbale::crc16_reference(data.data() + offset, length, start))
          << length << " " << offset;
    }
  }
}

TEST(MatchName, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "FOO.C", true},     {"*.*", "FOO", true},      {"*", "FOO", true},
      {"*", "FOO.C", false},      {"F*.C", "FOO.C", true},   {"F*X.C", "FOO.C", false},
      {"FOO??.C", "FOO.C", true}, {"FOO.?", "FOO", true},    {"FOO.?", "FOO.C", true},
      {"F*.?", "FOO", false},     {"*.C*", "FOO.C", true},   {"FOO", "FOO.C", false},
      {"FOO", "FOO", true},       {"FO", "FOO", false},      {"FOO.C", "FOO.C", true},
      {"FOO.C", "FOO.H", false},  {"?OO.C", "FOO.C", true},  {"*.TXT", "TEXT.TXT", true},
      {"*.TXT", "RUNS.DAT", false}, {"T*.*", "TEXT.TXT", true}, {"FOO.??", "FOO.C", true},
      {"FOO.???", "FOO", true},   {"*.", "FOO", true},       {"FOO.C", "FOO", false},
  };
  for (const auto& c : cases) EXPECT_EQ(unbale::match_name(c.name, c.pattern), c.match) << c.pattern << " " << c.name;
}

// Decodes packed data held in a file through the driver's decode_member, by the fast or
// the plain form of a method, with a small output limit so that runs and flushes meet;
// returns the bytes written. The member's unpacked length from its header is length.
Bytes decode(int method, bool plain, const Bytes& packed, uint32_t limit, bool* tree_ok = nullptr,
             uint32_t length = UINT32_MAX) {
  using namespace unbale;
  // The driver works on globals, so each call sets up archive, target and options afresh, and puts
  // back the output limit and the choice of decoder form for the tests that follow.
  TempDir dir;
  // The file goes on after the packed bytes, so a decoder that runs past packed_size meets data
  // that is not its own.
  write_file(dir / "in", cat({packed, text_bytes("\x1A\x00 behind")}));
  // The output block is allocated by the first call and kept for later ones; only its limit
  // changes from call to call.
  if (output_block.data == nullptr) {
    EXPECT_TRUE(allocate_output_block());
  }
  const uint32_t full_limit = output_block.limit;
  output_block.limit = limit;
  // Messages still bound for handle 1 are sent to NUL instead, which keeps them out of the test's
  // own output.
  if (options.message_output == 1) dos::open("NUL", dos::kReadWrite, options.message_output);
  EXPECT_EQ(dos::open(dir / "in", dos::kRead, archive.archive_handle), 0);
  target.output = MemberOutput{};
  target.output.write = write_file;
  EXPECT_EQ(dos::create(dir / "out", target.output.handle), 0);
  // The output file is created here and not by the driver, so the flag has to be set by hand. The
  // close further down looks at it again, because the file may no longer be open after
  // decode_member.
  target.output.file_open = true;
  options.output_mode = kExtract;
  options.test_mode = false;
  options.password_given = false;
  options.plain_decoders = plain;
  // With nothing left in the input buffer the decoder must read from the new file; bytes left by
  // an earlier call would otherwise be taken as its input.
  archive.input_pos = 0;
  archive.input_left = 0;
  archive.archive_pos = uint32_t(packed.size());
  archive.member_header = MemberHeader{};
  archive.member_header.method = uint8_t(method);
  archive.member_header.packed_size = uint32_t(packed.size());
  archive.member_header.unpacked_size = length;
  const bool ok = decode_member().verdict == Decoded::done;
  if (tree_ok) *tree_ok = ok;
  if (target.output.file_open) dos::close(target.output.handle);
  dos::close(archive.archive_handle);
  target.output.file_open = false;
  options.plain_decoders = false;
  output_block.limit = full_limit;
  // A failure and an empty member both return no bytes, so a test that must tell them apart passes
  // tree_ok.
  return ok ? read_file(dir / "out") : Bytes{};
}

// 0x90 marks a run, and its count includes the byte already written: 'A', 0x90, 2 gives two 'A's
// and a count of 1 adds nothing. A count of 0 stands for a plain 0x90, which can then be repeated
// itself. A run at the very start repeats a 0 byte, so a count of 3 gives two zeros. A marker with
// no count after it writes nothing.
TEST(RunLength, Rule) {
  struct Case {
    Bytes in, out;
  };
  const Case cases[] = {
      {{'A', 0x90, 0x00}, {'A', 0x90}},
      {{'A', 0x90, 0x01}, {'A'}},
      {{'A', 0x90, 0x02}, {'A', 'A'}},
      {{0x90, 0x00, 0x90, 0x04}, {0x90, 0x90, 0x90, 0x90}},
      {{0x90, 0x03, 'B'}, {0x00, 0x00, 'B'}},
      {{'C', 0x90}, {'C'}},
  };
  // Both forms are held against written-out results, since comparing them with each other would
  // miss a mistake they share.
  for (const auto& c : cases) EXPECT_EQ(decode(3, false, c.in, 60000), c.out);
  for (const auto& c : cases) EXPECT_EQ(decode(3, true, c.in, 60000), c.out);
}

// About one byte in ten is the run marker and another one in ten is a value from 0 to 3, so
// markers, short counts and the special count 0 meet far more often than in even random data.
Bytes random_packed(std::mt19937& rng, std::size_t n) {
  Bytes data(n);
  for (auto& b : data) {
    const unsigned r = rng() % 10;
    b = r == 0 ? 0x90 : r == 1 ? uint8_t(rng() % 4) : uint8_t(rng());
  }
  return data;
}

TEST(Decoders, StoredAndPackedEqualReference) {
  std::mt19937 rng(11);
  // 299 and 300 lie at the smallest output limit, and 70000 is more than the largest, 63488, so
  // the output is also flushed in the middle of a member.
  for (std::size_t n : {1, 299, 300, 5000, 40000, 70000}) {
    const Bytes data = random_packed(rng, n);
    for (uint32_t limit : {300u, 4099u, 63488u}) {
      EXPECT_EQ(decode(2, false, data, limit), data);
      EXPECT_EQ(decode(3, false, data, limit),
                decode(3, true, data, limit));
    }
  }
}

// A squeezed stream: the Huffman tree of random weights over some byte values and the
// end symbol, stored with node 0 as the root, and the symbols' codes, first bit lowest.
Bytes squeeze(std::mt19937& rng, const Bytes& symbols, bool with_end, bool skewed) {
  std::map<int, double> weight;
  for (uint8_t s : symbols) weight[s] += 1;
  // The end symbol gets a leaf even when with_end is false. One distinct byte value thus still
  // makes a tree of two leaves and has a code of one bit. With no symbols at all the end symbol is
  // the only leaf, no inner node arises, and the stream is just a count of 0.
  weight[256] = 1;
  // Weights growing by 1.7 outrun the sums of the smaller ones, so the tree becomes a long chain.
  // With 257 leaves the longest code nears 256 bits, which is why codes are kept as lists of bits
  // and not in an integer. The end symbol, last in the map, gets the largest weight and so a short
  // code.
  if (skewed) {
    double w = 1;
    for (auto& [s, v] : weight) v = (w *= 1.7);
  }
  struct Node {
    double w;
    int id;
  };
  // priority_queue puts the greatest element on top, so the reversed comparison makes it yield the
  // lightest node.
  auto cmp = [](const Node& a, const Node& b) { return a.w > b.w; };
  std::priority_queue<Node, std::vector<Node>, decltype(cmp)> queue(cmp);
  std::vector<std::pair<int, int>> inner;  // children: >= 0 inner node, < 0 leaf -(s+1)
  // Leaf numbers start at -1 for symbol 0, which keeps them apart from inner node 0. The random
  // factor of up to 1.099 varies the order of equal weights and so the shape of the tree.
  for (auto& [s, w] : weight) queue.push({w * (1 + (rng() % 100) / 1000.0), -(s + 1)});
  while (queue.size() > 1) {
    Node a = queue.top();
    queue.pop();
    Node b = queue.top();
    queue.pop();
    inner.push_back({a.id, b.id});
    queue.push({a.w + b.w, int(inner.size() - 1)});
  }
  // Renumber with the root first.
  const int count = int(inner.size());
  // The root is merged last and has the highest number, so counting backwards makes it node 0: of
  // three nodes, 2 becomes 0 and 0 becomes 2. Leaves keep their negative numbers. The loop below
  // must write the nodes in this same reversed order.
  auto index = [&](int id) { return id < 0 ? id : count - 1 - id; };
  Bytes out{uint8_t(count), uint8_t(count >> 8)};
  std::map<int, std::vector<int>> codes;
  for (int k = count - 1; k >= 0; --k) {
    for (int c : {inner[k].first, inner[k].second}) {
      // Children are stored as signed 16-bit values, low byte first: the leaf for 'A' (65) is -66,
      // or 0xFFBE, written as BE FF.
      const int16_t v = int16_t(index(c));
      out.push_back(uint8_t(v));
      out.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  // Going down to the first child adds a 0 to the path and to the second a 1; the path at a leaf
  // is its symbol's code. If there are no inner nodes the walk starts at -1 and only records an
  // empty code, so nothing is emitted later.
  std::function<void(int, std::vector<int>)> walk = [&](int id, std::vector<int> path) {
    if (id < 0) {
      codes[-(id + 1)] = path;
      return;
    }
    auto p0 = path, p1 = path;
    p0.push_back(0);
    p1.push_back(1);
    walk(inner[id].first, p0);
    walk(inner[id].second, p1);
  };
  walk(count - 1, {});
  uint32_t acc = 0;
  int bits = 0;
  // Bits fill each byte from the lowest upwards, and a code may run on into the next byte: the
  // bits 1, 0, 1 at the start of a byte give 5. The codes must be complete before the first call.
  auto emit = [&](int s) {
    for (int bit : codes[s]) {
      acc |= uint32_t(bit) << bits;
      if (++bits == 8) {
        out.push_back(uint8_t(acc));
        acc = 0;
        bits = 0;
      }
    }
  };
  for (uint8_t s : symbols) emit(s);
  if (with_end) emit(256);
  // The unused high bits of the last byte stay 0. Without an end symbol they cannot be told from
  // code bits.
  if (bits > 0) out.push_back(uint8_t(acc));
  return out;
}

TEST(Decoders, UnsqueezeEqualsReference) {
  std::mt19937 rng(5);
  // Rounds 0 to 3 use 0 to 3 symbols, so the empty tree and the smallest ones are covered. The
  // remainders by 3, 5 and 2 mix small alphabets, missing end symbols and skewed trees
  // independently of each other.
  for (int round = 0; round < 28; ++round) {
    // The last rounds cross refills of the input buffer.
    const std::size_t n = round < 4 ? round : round >= 24 ? 60000 + rng() % 60000 : std::size_t(rng() % 30000);
    Bytes symbols = random_packed(rng, n);
    // Values below 40 give a small tree, and no run markers, as 0x90 is above that range.
    if (round % 3 == 0)
      for (auto& s : symbols) s = uint8_t(s % 40);
    const bool with_end = round % 5 != 4;
    const Bytes packed = squeeze(rng, symbols, with_end, round % 2 == 1);
    for (uint32_t limit : {300u, 63488u}) {
      bool ok_fast = false, ok_reference = false;
      const Bytes fast = decode(4, false, packed, limit, &ok_fast);
      const Bytes reference = decode(4, true, packed, limit, &ok_reference);
      ASSERT_TRUE(ok_fast && ok_reference);
      EXPECT_EQ(fast, reference) << round;
      if (limit == 63488u) {
        // Unsqueezing yields symbols that still go through the run-length rule, so the result must
        // equal method 3 applied to the symbols directly. This also catches an error common to
        // both forms.
        EXPECT_EQ(fast, decode(3, false, symbols, limit)) << round;
      }
    }
  }
}

// A length from the header ends the output there, also inside a run, a group of the wide
// table or a block, in both forms alike.
TEST(Decoders, UnsqueezeEndsAtTheLength) {
  std::mt19937 rng(17);
  for (int round = 0; round < 8; ++round) {
    const std::size_t n = round < 4 ? 3000 + rng() % 3000 : 60000 + rng() % 20000;
    const Bytes symbols = random_packed(rng, n);
    const bool with_end = round % 2 == 0;
    const Bytes packed = squeeze(rng, symbols, with_end, round % 3 == 1);
    const Bytes full = decode(3, false, symbols, 63488u);
    // The lengths below take a remainder by this size and subtract 1 from it, so an empty result
    // must stop the test here.
    ASSERT_GT(full.size(), 1u);
    std::vector<uint32_t> lengths = {0u, 1u, uint32_t(rng() % full.size()), uint32_t(full.size() - 1),
                                     uint32_t(full.size())};
    // Past the end symbol nothing more comes (without it, the padding bits might).
    if (with_end) lengths.push_back(uint32_t(full.size() + 5));
    for (uint32_t length : lengths) {
      for (uint32_t limit : {300u, 63488u}) {
        SCOPED_TRACE(std::to_string(round) + " " + std::to_string(length) + " " + std::to_string(limit));
        bool ok = false;
        const Bytes fast = decode(4, false, packed, limit, &ok, length);
        // A length beyond the data must not add bytes, hence the smaller of the two.
        const Bytes expected(full.begin(), full.begin() + std::min<std::size_t>(length, full.size()));
        EXPECT_EQ(fast, expected);
        EXPECT_EQ(decode(4, true, packed, limit, &ok, length), expected);
      }
    }
  }
  // A run that reaches past the length is cut: "A" and 200 copies in all, length 50.
  const Bytes run{'A', 0x90, 200};
  const Bytes packed = squeeze(rng, run, false, false);
  // The output limit of 300 is above the whole run of 200, so only the length of 50 can cut it.
  for (bool plain : {false, true}) {
    EXPECT_EQ(decode(4, plain, packed, 300, nullptr, 50), Bytes(50, 'A'));
  }
}

// A tree may have 0 to 256 nodes, the count being stored low byte first. An empty tree is a
// success with no output, whatever bytes follow it. A child that is not negative must number an
// existing node; the pair 0xFE, 0xFE reads as -258 and passes as a leaf in the full tree, so in
// the one-node tree it is the 5 that fails.
TEST(Decoders, DecodeTreeChecks) {
  bool ok = true;
  decode(4, false, Bytes{0x01, 0x01}, 60000, &ok);  // 257 nodes
  EXPECT_FALSE(ok);
  EXPECT_TRUE(decode(4, false, Bytes{0x00, 0x00, 0xFF}, 60000, &ok).empty());  // empty tree
  EXPECT_TRUE(ok);
  decode(4, false, Bytes{0x01, 0x00, 0x05, 0x00, 0xFE, 0xFE}, 60000, &ok);  // node 5 of 1
  EXPECT_FALSE(ok);
  Bytes full{0x00, 0x01};  // 256 nodes are accepted
  for (int i = 0; i < 256; ++i) full.insert(full.end(), {0xFE, 0xFE, 0xFE, 0xFE});
  decode(4, false, full, 60000, &ok);
  EXPECT_TRUE(ok);
}

TEST(DiskCalls, Scan) {
  struct Case {
    Bytes data;
    uint8_t flags;
  };
  // The flags add up: 1 for CD 13, 2 for CD 26, 3 when both occur. Bytes behind a call can cancel
  // it, as 0x65 does for either and the pair 80 6A for CD 13, but 0x80 as the last byte does not.
  // In CD CD 13 the second CD must still be seen as the start of a call.
  const Case cases[] = {
      {{0, 0xCD, 0x13}, 1},
      {{0, 0xCD, 0x13, 0x80, 0x6A}, 0},
      {{0, 0xCD, 0x13, 0x80}, 1},
      {{0, 0xCD, 0x13, 0x65}, 0},
      {{0, 0xCD, 0x26}, 2},
      {{0, 0xCD, 0x26, 0x65}, 0},
      {{0, 0xCD, 0x26, 0x70}, 2},
      {{0, 0xCD, 0xCD, 0x13, 1, 0xCD, 0x26, 1}, 3},
      {{0, 0x13, 0xCD}, 0},
      {{0, 0xCD, 0x21}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(unbale::disk_calls_in(c.data.data(), c.data.size()), c.flags);
}

// Control codes come out as their pictures, such as 0x01 and 0x7F, but carriage return and line
// feed stay as they are so that lines still break.
TEST(Console, PicturesOfTheCharacterSet) {
  EXPECT_EQ(unbale::cp437_to_utf8(Bytes{0x11, 0xC4, 0xD9}), "\u25C4\u2500\u2518");
  EXPECT_EQ(unbale::cp437_to_utf8(Bytes{'A', '\r', '\n', 0x01, 0x80, 0xFF}), "A\r\n\u263A\u00C7\u00A0");
  EXPECT_EQ(unbale::cp437_to_utf8(Bytes{0xB0, 0xDB, 0xE0, 0xFE, 0x7F}), "\u2591\u2588\u03B1\u25A0\u2302");
}

TEST(Names, TableLimitsAndListFiles) {
  using namespace unbale;
  options = Options{};
  // Names are put in upper case and cut to 12 characters. "*.*" sets select_all and takes up a
  // table entry as well, so the list file's names start at index 2.
  add_name("abcdefghijklmnop");
  add_name("*.*");
  EXPECT_EQ(options.name_table[0], "ABCDEFGHIJKL");
  EXPECT_TRUE(options.select_all);
  TempDir dir;
  // Spaces, line ends and 0x1A all separate names, and reading goes on after the 0x1A: the four
  // names here bring the count from 2 to 6.
  write_file(dir / "list", text_bytes("a.c\r\nb.c\n\x1A  \tx c.c"));
  read_list_file(dir / "list");
  ASSERT_EQ(options.name_count, 6);
  EXPECT_EQ(options.name_table[2], "A.C");
  EXPECT_EQ(options.name_table[3], "B.C");
  EXPECT_EQ(options.name_table[5], "C.C");
  EXPECT_EQ(options.name_table[4], "\tX");  // a tab belongs to the name
  // Cleared so that the check below shows that a "*.*" read from a file sets it again.
  options.select_all = false;
  // What follows a 0 byte is dropped up to the next separator, so 'x' and the last 'o' make no
  // entries and the count rises by two.
  write_file(dir / "zero", Bytes{'*', '.', '*', 0, 'x', '\n', 'f', 'o', 0, 'o'});
  read_list_file(dir / "zero");
  ASSERT_EQ(options.name_count, 8);
  EXPECT_EQ(options.name_table[6], "*.*");  // a 0 byte ends the name
  EXPECT_EQ(options.name_table[7], "FO");
  EXPECT_TRUE(options.select_all);
  // Eight entries are in use, so N0 to N231 fill the table to 240. The names after that are
  // dropped and do not overwrite the last entry.
  for (int i = 0; i < 300; ++i) add_name("N" + std::to_string(i));
  EXPECT_EQ(options.name_count, kMaxNames);
  EXPECT_EQ(options.name_table.back(), "N231");
  write_file(dir / "empty", {});
  read_list_file(dir / "empty");
  EXPECT_EQ(options.name_count, kMaxNames);
}

}  // namespace

namespace {

// Every byte that a plain Linux file name in the output folder cannot take becomes "_";
// names that are only points, or empty, become "_"; anything else stays as stored.
TEST(SafeNames, Table) {
  // Once the separators are gone, "../EVIL" is a single file name and may keep its points. Only
  // "." and ".." have a meaning of their own as folders, so "..." stays. Bytes from 0x80 up are
  // kept, while 0x7F counts as a control code.
  const struct {
    std::string_view stored, safe;
  } cases[] = {
      {"README.TXT", "README.TXT"},  {"P/R.SUB", "P_R.SUB"},     {"15/PUZ.ASC", "15_PUZ.ASC"},
      {"B0:SHP35.SHP", "B0_SHP35.SHP"}, {"A\\B", "A_B"},         {"F*.?", "F_._"},
      {"../EVIL", ".._EVIL"},        {"/tmp/X", "_tmp_X"},       {".", "_"},
      {"..", "_"},                   {"", "_"},                  {"...", "..."},
      {".HIDDEN", ".HIDDEN"},        {std::string_view("A\x01\x1F\x7F\x80", 5), "A___\x80"},
      {"A\rB\n", "A_B_"},
  };
  for (const auto& c : cases) EXPECT_EQ(unbale::safe_member_name(c.stored), c.safe) << c.stored;
}

// A message line reaches its reader whole: its pieces wait until the line ends, or until
// anything else is written.
TEST(Messages, ALineGoesOutInOneWrite) {
  TempDir dir;
  const std::string file = dir / "MESSAGES";
  write_file(file, {});
  dos::Handle h;
  ASSERT_EQ(dos::open(file, dos::kWrite, h), dos::kOk);
  // The handle is global and is put back before h is closed, so that no later message goes to a
  // closed file.
  const dos::Handle before = unbale::options.message_output;
  unbale::options.message_output = h;
  const auto size = [&] { return std::filesystem::file_size(file); };
  unbale::write_message("UNBALE: ");
  unbale::write_message("NAME.TXT", true);
  EXPECT_EQ(size(), 0u);
  unbale::new_line();
  const std::size_t line = size();
  // The two pieces make 8 + 8 = 16 bytes, and the line end must add at least one more.
  EXPECT_GT(line, 16u);
  unbale::write_message("Testing: NAME.TXT");
  EXPECT_EQ(size(), line);
  const uint8_t data[3] = {1, 2, 3};
  unbale::write_to(h, data);  // other output: the line so far goes first
  // The 17 waiting characters must reach the file ahead of the 3 data bytes. The size shows that
  // both were written, and the text compared at the end shows their order.
  EXPECT_EQ(size(), line + 17 + 3);
  unbale::options.message_output = before;
  dos::close(h);
  const Bytes bytes = read_file(file);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, 16), "UNBALE: NAME.TXT");
  EXPECT_EQ(text.substr(line, 17), "Testing: NAME.TXT");
}

}  // namespace
