// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Squeezed members as another archiver writes them, without the end symbol, so that the
// spare bits of the last byte would decode as further symbols; and the check of every
// member's decoded length against its header.
#include <gtest/gtest.h>

#include "core_util.h"
#include "unbale/tests/support/arc_writer.h"

using namespace core_test;

namespace {

Bytes repeat(std::string_view text, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), text.begin(), text.end());
  return out;
}

struct SqueezedCase {
  std::string name;
  Bytes data;
  arc_test::SqueezeOptions options;
  Bytes tail;  // the first bytes that the spare bits decode to when nothing stops them
};

// English text of about 3000 bytes whose codes leave 7 spare bits, with two spaces as
// the padding.
SqueezedCase text_with_spare_bits() {
  arc_test::SqueezeOptions options{.end_symbol = false, .padding = {' ', ' '}};
  for (std::size_t n = 3000;; ++n) {
    Bytes text = arc_test::english_text(n, 7);
    if (arc_test::squeeze_spare_bits(text, options) == 7) return {"TEXT.TXT", text, options, {' '}};
  }
}

std::vector<SqueezedCase> squeezed_cases() {
  const arc_test::SqueezeOptions no_end{.end_symbol = false, .padding = {}};
  std::vector<SqueezedCase> cases = {
      // The padding holds a run marker and a count: four more copies of the last byte.
      {"RUN.DAT", text_bytes("AAAAABBBBB"), {.end_symbol = false, .padding = {0x90, 0x05}},
       text_bytes("BBBB")},
      text_with_spare_bits(),
      // Spare bits of 0: 13 one-bit codes leave 3, each the code of B.
      {"ZEROBITS.TXT", text_bytes("ABABABABABABA"), no_end, text_bytes("BBB")},
      // Bytes of zero, whose tail of zeros leaves the CRC as it is.
      {"ZEROS.DAT", Bytes(1000, 0), {.end_symbol = false, .padding = {0, 0}}, Bytes(2, 0)},
      // An empty member with a byte of padding: a zero and a run of 25 in all, then
      // more from the zero bits.
      {"EMPTY.DAT",
       {},
       {.end_symbol = false, .padding = {0x00, 0x90, 0x19}, .whole_padding = true},
       Bytes(25, 0)},
      // The last code ends where its byte ends: nothing to pass over.
      {"EVEN.TXT", text_bytes("ABABABABABABABAB"), no_end, {}},
      {"EVENRUNS.DAT", repeat("AAAAABBBBB", 2), no_end, {}},
      // With the end symbol, decoding ends there, whatever follows it.
      {"ENDED.TXT", arc_test::english_text(2000, 3),
       {.end_symbol = true, .padding = {'e', 'e', 'e', 'e'}, .whole_padding = true},
       {}},
  };
  return cases;
}

Bytes squeezed_archive(const SqueezedCase& c, uint32_t unpacked) {
  arc_test::Member m = arc_test::member(c.name, 4, c.data);
  m.packed = arc_test::squeeze(c.data, c.options);
  m.unpacked_size = unpacked;
  return arc_test::write_archive(std::vector{m});
}

std::string tested(const std::string& name, const std::string& result) {
  std::string line = "Testing: " + name;
  line.resize(std::max<std::size_t>(line.size(), 23), ' ');
  return line + result + "\n";
}

std::string fails_check(const std::string& name) {
  return "UNBALE:  Warning!  file " + name + " fails CRC check.";
}

// Through the program: each member extracts byte for byte at the length of its header
// and tests Ok.
TEST(SqueezedWithoutEndSymbol, EndsAtTheHeadersLength) {
  for (const SqueezedCase& c : squeezed_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "S.ARC", squeezed_archive(c, uint32_t(c.data.size())));
    Result r = run(dir.path, {"-t", "S.ARC"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(contains(r.out, tested(c.name, "Ok"))) << r.out;
    r = run(dir.path, {"S.ARC"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_file(dir / c.name), c.data);
  }
}

// The same members with a header that claims 1000 bytes more: the decoder then runs to
// the end of the data, which shows what the spare bits hold, and the member fails its
// check even where the CRC cannot tell.
TEST(SqueezedWithoutEndSymbol, SpareBitsDecodeOnlyPastTheLength) {
  for (const SqueezedCase& c : squeezed_cases()) {
    SCOPED_TRACE(c.name);
    if (!c.options.whole_padding) {
      ASSERT_EQ(arc_test::squeeze_spare_bits(c.data, c.options) == 0, c.name.starts_with("EVEN"));
    }
    TempDir dir;
    write_file(dir / "S.ARC", squeezed_archive(c, uint32_t(c.data.size() + 1000)));
    Result r = run(dir.path, {"-t", "S.ARC"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(contains(r.out, tested(c.name, fails_check(c.name)))) << r.out;
    EXPECT_TRUE(contains(r.out, "S.ARC has errors.")) << r.out;
    r = run(dir.path, {"S.ARC"});
    EXPECT_EQ(r.code, 1) << r.out;
    const Bytes got = read_file(dir / c.name);
    const Bytes start = cat({c.data, c.tail});
    if (c.tail.empty()) EXPECT_EQ(got, c.data);
    else EXPECT_TRUE(got.size() >= start.size() && std::equal(start.begin(), start.end(), got.begin()));
  }
}

// Every method: output ends at the header's length, and a member whose data ends before
// it fails the check, also where the bytes missing are zeros that do not change the CRC.
TEST(MemberLength, ShorterThanTheHeadersFailsTheCheck) {
  const Bytes zeros(100, 0);
  for (int method : {1, 2, 3, 4, 8, 9}) {
    for (uint32_t unpacked : {60u, 100u, 140u}) {
      SCOPED_TRACE(std::to_string(method) + " " + std::to_string(unpacked));
      arc_test::Member m = arc_test::member("ZEROS.DAT", method, zeros);
      if (method != 1) m.unpacked_size = unpacked;
      else if (unpacked != 100) continue;  // its header has no length of its own
      TempDir dir;
      write_file(dir / "Z.ARC", arc_test::write_archive(std::vector{m}));
      Result r = run(dir.path, {"-t", "Z.ARC"});
      // A member ends at its length: what lies behind is dropped, and the CRC of what is
      // kept decides; a member whose data ends before its length fails.
      const bool right = unpacked <= zeros.size();
      EXPECT_EQ(r.code, right ? 0 : 1) << r.out;
      EXPECT_TRUE(contains(r.out, tested("ZEROS.DAT", right ? "Ok" : fails_check("ZEROS.DAT")))) << r.out;
    }
  }
}

}  // namespace
