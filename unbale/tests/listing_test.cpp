// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The listing (-v, -vv) of the real program: lines rebuilt from the header fields the test
// writes, a few lines written out by hand, the "Made By" labels, the totals.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "unbale/tests/support/arc_writer.h"

namespace {

using arc_test::Bytes;
using arc_test::Member;
using arc_test::TempDir;

// Checks the text the real program prints for -v and -vv. Each test puts an archive into its own
// temporary folder, in most cases written from Member records whose header fields it sets, runs
// the program there through listing(), and compares the lines from the column heads on. Expected
// lines come from expected_line(), which builds one from the same header fields, or from strings
// written out by hand, which pin the layout independently. Indexes count from the heads: lines[0]
// holds the titles, lines[1] the rule, lines[2] the first member.
const std::string kProgram = std::string(BUILD_DIR) + "/unbale";
const std::string kFixtures = std::string(SOURCE_DIR) + "/testdata/arc";

// The lines of the program's output (CR LF ends a line) from the column heads on.
std::vector<std::string> listing(const TempDir& dir, const std::vector<std::string>& args, int* code = nullptr) {
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  const int rc = arc_test::run_program(dir.path, argv, out);
  if (code) *code = rc;
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = out.find("\n", at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  // Whatever is printed before the heads is cut off. Without heads the search returns the end and
  // the result is empty, which is how a run that lists nothing is recognised. The heads of a
  // second archive stay in the result.
  auto heads = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Filename"); });
  return std::vector<std::string>(heads, lines.end());
}

// The field is 11 characters wide: a space, the figure right-aligned in 8, two spaces. Callers
// here pass figures of at most 8 digits; wider ones are compared with strings written out by hand.
std::string size_field(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, " %8u  ", v % 100000000u);
  return s;
}

// The percentage saved, with the division rounding down: 354 of 3000 gives 35400 / 3000 = 11, so
// 89%. The clamp keeps the figure at two digits: a member that grew shows 0%, one packed below 1%
// shows 99%. An unpacked size of 0 has to be caught before the division, and 64-bit parameters
// keep packed * 100 from wrapping.
std::string ratio_field(uint64_t unpacked, uint64_t packed) {
  int64_t r = unpacked == 0 ? 0 : 100 - int64_t(packed * 100 / unpacked);
  r = std::clamp<int64_t>(r, 0, 99);
  char s[8];
  std::snprintf(s, sizeof s, "%2d%%", int(r));
  return s;
}

// The method indexes the table without a range check, so it must be 0 to 11. From 1 on the labels
// are 8 characters wide, some padded with spaces, because the position of the later columns
// depends on it.
const char* method_text(int method) {
  static const char* const texts[] = {"", " Stored ", " Stored ", " Packed ", "Squeezed", "crunched",
                                      "crunched", "Unknown ", "Crunched", "Squashed", "Unknown ", "Unknown "};
  return texts[method];
}

// A member line from the fields as they were written into the header.
std::string expected_line(const Member& m, uint32_t packed, const std::string& last_column) {
  std::string name = m.name;
  name.resize(13, ' ');
  // Method 1 has no unpacked size in its header, so the packed size stands for both. Otherwise a
  // size set by the test wins over the real length of the data.
  const uint32_t unpacked = m.method == 1 ? packed : m.unpacked_size.value_or(uint32_t(m.data.size()));
  char when[32];
  // The DOS date holds the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
  // above; the time holds the seconds halved. Year 20 gives (20 + 80) % 100 = 0, printed as "00".
  std::snprintf(when, sizeof when, "  %02d-%02d-%02d  %02d:%02d:%02d  ", (m.date >> 5) & 15, m.date & 31,
                ((m.date >> 9) + 80) % 100, m.time >> 11, (m.time >> 5) & 63, (m.time & 31) * 2);
  // The widths add up to fixed offsets that the tests cut at: 13 + 11 + 8 + 11 + 1 + 3 = 47 ends
  // the ratio, the date block starts at 48, and after its 22 characters the last column starts at
  // 70.
  return name + size_field(unpacked) + method_text(m.method) + size_field(packed) + " " +
         ratio_field(unpacked, packed) + " " + when + last_column;
}

std::string crc_text(uint16_t crc) {
  char s[8];
  std::snprintf(s, sizeof s, "%04X", crc);
  return s;
}

// The title of the last column is left off, since it depends on the option: the tests append "CRC"
// for -v and "Made By" for -vv, and a rule of the same length to kRule.
const std::string kHeads = "Filename\tLength\t Method     Size   Ratio    Date      Time    ";
const std::string kRule = "--------        ------   ------    ------  -----    ----      ----    ";
const std::string kTotalsRule = "----            ------             ------  -----";

TEST(Listing, LinesFollowTheHeaderFields) {
  const Bytes text = arc_test::english_text(30000, 21);
  std::vector<Member> members = {
      arc_test::member("A", 2, Bytes{'x'}),
      arc_test::member("TWELVECHARS1", 9, text),
      arc_test::member("OLD.DAT", 1, Bytes(300, 'q')),
      arc_test::member("PACKED.BIN", 3, Bytes(1000, 0)),
      arc_test::member("SQ.TXT", 4, text),
      arc_test::member("CR5.TXT", 5, text),
      arc_test::member("CR6.TXT", 6, text),
      arc_test::member("CR8.TXT", 8, text),
      arc_test::member("EMPTY", 2, {}),
      arc_test::member("FUTURE", 10, Bytes(40, 'f')),
  };
  members[0].date = 0x1021;  // 01-01-88
  members[0].time = 0x6000;  // 12:00:00
  members[1].date = uint16_t((20 << 9) | (12 << 5) | 31);  // 2000: "00"
  // Seconds of 29 are stored halves and print as 58, so this is the last time of day the format
  // can hold.
  members[1].time = uint16_t((23 << 11) | (59 << 5) | 29);
  members[2].date = uint16_t((0 << 9) | (1 << 5) | 1);     // 1980: "80"
  // The bytes for method 10 are given directly instead of being encoded. With the size below, the
  // ratio is 100 - 4000 / 1000 = 96.
  members[9].packed = Bytes(40, 'f');
  members[9].unpacked_size = 1000;  // ratio 96%
  TempDir dir;
  arc_test::write_file(dir.path + "/L.ARC", arc_test::write_archive(members));
  std::vector<uint32_t> packed;
  for (const Member& m : members) packed.push_back(uint32_t(m.packed ? m.packed->size() : arc_test::encode(m.method, m.data).size()));

  int code = -1;
  const auto lines = listing(dir, {"-v", "L.ARC"}, &code);
  EXPECT_EQ(code, 0);
  // Two lines of heads, one for each member, then the totals' rule and the totals: 14 in all,
  // which the fixed indexes 12 and 13 below rely on.
  ASSERT_EQ(lines.size(), 2 + members.size() + 2);
  EXPECT_EQ(lines[0], kHeads + "CRC");
  EXPECT_EQ(lines[1], kRule + "---");
  uint64_t total_unpacked = 0, total_packed = 0;
  for (std::size_t k = 0; k < members.size(); ++k) {
    const Member& m = members[k];
    EXPECT_EQ(lines[2 + k], expected_line(m, packed[k], crc_text(arc_test::crc16(m.data)))) << m.name;
    total_unpacked += m.method == 1 ? packed[k] : m.unpacked_size.value_or(uint32_t(m.data.size()));
    total_packed += packed[k];
  }
  EXPECT_EQ(lines[12], kTotalsRule);
  // The count with its padding takes the 13 characters of the name column, and 8 spaces replace
  // the method, so the sums stand under their columns.
  EXPECT_EQ(lines[13], "0010         " + size_field(uint32_t(total_unpacked)) + "        " +
                           size_field(uint32_t(total_packed)) + " " + ratio_field(total_unpacked, total_packed));

  // Some of the lines as they must look, written out.
  EXPECT_EQ(lines[2], "A                    1   Stored         1    0%   01-01-88  12:00:00  2200");
  EXPECT_EQ(lines[4].substr(0, 48), "OLD.DAT            300   Stored       300    0% ");
  EXPECT_EQ(lines[10], "EMPTY                0   Stored         0    0%   07-14-89  13:37:42  0000");
  EXPECT_EQ(lines[11].substr(0, 47), "FUTURE            1000  Unknown        40   96%");
  EXPECT_EQ(lines[3].substr(48, 20), "  12-31-00  23:59:58");
}

TEST(Listing, FixtureArchive) {
  TempDir dir;
  std::filesystem::copy_file(kFixtures + "/mixed.arc", dir.path + "/mixed.arc");
  const auto lines = listing(dir, {"-v", "mixed.arc"});
  const std::vector<std::string> expected = {
      kHeads + "CRC",
      kRule + "---",
      "DISKCALL.COM      3000   Stored      3000    0%   07-14-89  13:37:42  FA07",
      "EMPTY.TXT            0   Stored         0    0%   07-14-89  13:37:42  0000",
      "MARKS.DAT         3000  Crunched      354   89%   07-14-89  13:37:42  2BFF",
      "NOISE.BIN         9000   Stored      9000    0%   07-14-89  13:37:42  3CF8",
      "ONE.TXT              1   Stored         1    0%   07-14-89  13:37:42  2200",
      "RUNS.DAT         40000   Packed     21555   47%   07-14-89  13:37:42  DE79",
      "TEXT.TXT         40015  Crunched    19171   53%   07-14-89  13:37:42  CFC9",
      kTotalsRule,
      "0007             95016              53081   45%",
  };
  // Comparing the whole vector also catches extra or missing lines. The totals can be checked by
  // hand: 5308100 / 95016 = 55, so 45% is saved.
  EXPECT_EQ(lines, expected);
}

TEST(Listing, MadeByLabels) {
  struct Case {
    int method;
    Bytes tail;  // bytes behind the name's terminating 0
    const char* label;
  };
  const std::vector<Case> cases = {
      {2, {'@'}, "ZR-1"},       {2, {'#'}, "ZR-2"},     {3, {'$'}, "ZR-3"},      {8, {0, '%'}, "ZR-4"},
      {9, {'^'}, "ZR-5"},       {2, {'&'}, "ZR >5"},    {2, {'('}, "ZR >5"},     {2, {')'}, "ZR >5"},
      {2, {'*'}, "ZR >5"},      {2, {'+'}, "ZR >5"},    {2, {'_'}, "ZR >5"},     {2, {'|'}, "ZR >5"},
      {2, {'!'}, "YQ+"},        {2, {' '}, "MOJ ARC"},  {9, {'O', 'M'}, "MOJ ARC"}, {9, {}, "ZR >=3"},
      {2, {}, "???"},           {6, {'@'}, "MOJ ARC"},  {5, {}, "MOJ ARC"},      {7, {}, "MOJ ARC"},
      {10, {0, 0, '!'}, "YQ+"}, {4, {}, "???"},
  };
  std::vector<Member> members;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    Member m = arc_test::member("N" + std::to_string(k), cases[k].method, Bytes{'z'});
    m.name_tail = cases[k].tail;
    if (m.method == 7 || m.method == 10) m.packed = Bytes{'z'};
    members.push_back(m);
  }
  // A 12-character name leaves no byte behind its 0.
  members.push_back(arc_test::member("TWELVECHARS1", 9, Bytes{'z'}));
  TempDir dir;
  arc_test::write_file(dir.path + "/M.ARC", arc_test::write_archive(members));
  const auto lines = listing(dir, {"-vv", "M.ARC"});
  ASSERT_EQ(lines.size(), 2 + members.size() + 2);
  EXPECT_EQ(lines[0], kHeads + "Made By");
  EXPECT_EQ(lines[1], kRule + "-------");
  // Offset 70 is where the last column starts; the label must run to the end of the line.
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(lines[2 + k].substr(70), cases[k].label) << "case " << k << ": " << lines[2 + k];
  EXPECT_EQ(lines[2 + cases.size()].substr(70), "ZR >=3");
}

TEST(Listing, RatiosOutsideTheFieldAndLargeSizes) {
  std::vector<Member> members = {
      arc_test::member("GROWN", 2, Bytes(100, 'g')),   // packed above unpacked
      arc_test::member("TINY", 2, Bytes(5, 't')),      // packed below 1 %
      arc_test::member("HALF", 2, Bytes(250, 'h')),
      arc_test::member("FITS", 2, Bytes(10, 'f')),
      arc_test::member("WIDE", 2, Bytes(10, 'w')),
      arc_test::member("HUGE", 2, Bytes(10, 'u')),     // last: its packed size is not real
  };
  // The listing works from the header, so sizes that don't fit the data are enough here. 100 bytes
  // packed from 60 would be 100 - 166, shown as 0%.
  members[0].unpacked_size = 60;
  members[1].unpacked_size = 1000000;
  members[2].unpacked_size = 1000;
  members[3].unpacked_size = 99999999;   // the widest figure of the field
  members[4].unpacked_size = 100000997;  // wider: written in full, that line grows
  members[5].unpacked_size = 100000000;
  // 5,000,000,000 cut to 32 bits would be 705,032,704 and give 93% instead of 50%.
  members[5].packed_size = 50000000;     // packed * 100 needs more than 32 bits
  TempDir dir;
  arc_test::write_file(dir.path + "/R.ARC", arc_test::write_archive(members));
  const auto lines = listing(dir, {"-v", "R.ARC"});
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2].substr(0, 47), "GROWN               60   Stored       100    0%");
  EXPECT_EQ(lines[3].substr(0, 47), "TINY           1000000   Stored         5   99%");
  EXPECT_EQ(lines[4].substr(0, 47), "HALF              1000   Stored       250   75%");
  EXPECT_EQ(lines[5].substr(0, 47), "FITS          99999999   Stored        10   99%");
  // The ninth digit moves the rest of the line by one character, so it is compared whole; for the
  // same reason HUGE is cut at 48 and not 47.
  EXPECT_EQ(lines[6], "WIDE          100000997   Stored        10   99%   07-14-89  13:37:42  " +
                          crc_text(arc_test::crc16(members[4].data)));
  EXPECT_EQ(lines[7].substr(0, 48), "HUGE          100000000   Stored  50000000   50%") << lines[7].size();
  // The archive ends inside HUGE's data: no end mark is read, so no totals.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kTotalsRule), 0);
}

// The totals are sums of 32 bits: 6,000,000,000 comes out as 1,705,032,704, written in
// full since it is wider than its field.
TEST(Listing, TotalsWrapAt32Bits) {
  std::vector<Member> members = {arc_test::member("BIG1", 2, Bytes(10, 'a')),
                                 arc_test::member("BIG2", 2, Bytes(10, 'b'))};
  // Each size fits 32 bits unsigned, though not signed; their sum fits neither.
  for (Member& m : members) m.unpacked_size = 3000000000u;
  TempDir dir;
  arc_test::write_file(dir.path + "/B.ARC", arc_test::write_archive(members));
  const auto lines = listing(dir, {"-v", "B.ARC"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "0002          1705032704                 20   99%");
}

// A count of more than 4 digits is written in full.
TEST(Listing, CountWiderThanItsField) {
  // Equal names are listed and counted one by one, so copies of a single empty member will do.
  std::vector<Member> members(10000, arc_test::member("E", 2, {}));
  TempDir dir;
  arc_test::write_file(dir.path + "/C.ARC", arc_test::write_archive(members));
  const auto lines = listing(dir, {"-v", "C.ARC"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "10000                 0                  0    0%");
}

TEST(Listing, NoSelectedMemberNoHeadsAndHeadsPerArchive) {
  TempDir dir;
  const std::vector<Member> members = {arc_test::member("ONLY.TXT", 2, Bytes{'o'})};
  arc_test::write_file(dir.path + "/A1.ARC", arc_test::write_archive(members));
  arc_test::write_file(dir.path + "/A2.ARC", arc_test::write_archive(members));
  // Starts at 0 so that the 1 expected below can come only from the run.
  int code = 0;
  EXPECT_TRUE(listing(dir, {"-v", "A1.ARC", "OTHER.*"}, &code).empty());
  EXPECT_EQ(code, 1);  // "No file(s) found."
  const auto lines = listing(dir, {"-v", "A?.ARC"});
  // Each archive has its own heads, line and totals with its own count.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kHeads + "CRC"), 2);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("0001 "); }), 2);
}

}  // namespace
