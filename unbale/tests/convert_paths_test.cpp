// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The conversion's fast ways against its straightforward ones: stored members read
// straight into the held buffer against the decoding through the output block, and
// members written on a thread of their own against their writing by the reader. Each
// pair gives the same members, verdicts, messages and output bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core_util.h"
#include "unbale/collection.h"
#include "unbale/convert.h"
#include "unbale/io.h"
#include "unbale/state.h"
#include "unbale/tests/support/arc_writer.h"

using namespace core_test;

namespace {

struct MemberSeen {
  unbale::Verdict verdict;
  std::string name;
  Bytes bytes;
  bool operator==(const MemberSeen&) const = default;
};

struct ArchiveSeen {
  std::vector<MemberSeen> members;
  std::vector<std::string> errors;
  int exit_code = 0;
  std::optional<uint64_t> bytes_after;
  bool operator==(const ArchiveSeen&) const = default;
};

// Sends the program's messages to the null device, as a run in a test should.
void quiet_messages() {
  using namespace unbale;
  if (output_block.data == nullptr) {
    ASSERT_TRUE(allocate_output_block());
  }
  if (options.message_output == 1) dos::open("NUL", dos::kReadWrite, options.message_output);
}

// An archive read through with its members' bytes kept; plain takes the straightforward
// decoders, and stored members through the output block.
ArchiveSeen read_kept(const std::string& path, bool plain) {
  quiet_messages();
  unbale::options.plain_decoders = plain;
  ArchiveSeen seen;
  const unbale::ArchiveRecord record = unbale::read_archive(
      path, std::filesystem::file_size(path), true, [&](const unbale::MemberRecord& m, std::vector<uint8_t>& data) {
        seen.members.push_back({m.verdict, m.file_name, data});
      });
  unbale::options.plain_decoders = false;
  seen.errors = record.errors;
  seen.exit_code = record.exit_code;
  seen.bytes_after = record.bytes_after;
  return seen;
}

arc_test::Member with(arc_test::Member m, auto change) {
  change(m);
  return m;
}

// Stored members of every size about the input buffer's and the reading's pieces, short
// and long against their headers, damaged, behind and before members of other methods,
// in whole and in cut archives.
TEST(StoredDirectly, KeepsWhatDecodingKeeps) {
  using arc_test::member;
  const Bytes text = arc_test::english_text(700000, 7), noise = arc_test::random_bytes(300000, 8);
  const auto part = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); };
  const std::vector<arc_test::Member> members = {
      member("EMPTY.TXT", 2, {}),
      member("ONE.TXT", 2, text_bytes("x")),
      member("SHORT.HDR", 1, part(text, 5000)),
      member("INBUF.TXT", 2, part(text, 30000)),
      member("CROSS.TXT", 2, part(text, 30721)),
      member("CRUNCH.TXT", 8, part(text, 90000)),
      member("PIECES.BIN", 2, noise),
      member("SQUEEZE.TXT", 4, part(text, 20000)),
      member("LONG.TXT", 2, part(text, 700000)),
      // The header's length is less than the packed bytes: the output ends at it.
      with(member("CUT.TXT", 2, part(text, 5000)), [&](arc_test::Member& m) {
        m.unpacked_size = 3000;
        m.crc = arc_test::crc16(part(text, 3000));
      }),
      // More than the packed bytes: the member comes out short.
      with(member("LACKS.TXT", 2, part(text, 4000)), [](arc_test::Member& m) { m.unpacked_size = 4100; }),
      with(member("BADCRC.BIN", 2, part(noise, 70000)), [](arc_test::Member& m) { m.crc = 0x1234; }),
      member("LAST.TXT", 3, part(text, 10000)),
  };
  arc_test::ArchiveOptions with_comment;
  with_comment.comment = "the members";
  const Bytes whole = arc_test::write_archive(members, with_comment);
  TempDir dir;
  struct Case {
    const char* name;
    std::size_t length;  // the archive's bytes kept
  };
  const Case cases[] = {
      {"whole", whole.size()},
      {"cut inside the long member", whole.size() - 300000},
      {"cut inside the first member that crosses the buffer", 30000},
      {"cut before an end mark", whole.size() - 40},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "A.ARC";
    write_file(path, part(whole, c.length));
    const ArchiveSeen direct = read_kept(path, false), decoded = read_kept(path, true);
    EXPECT_EQ(direct, decoded) << c.name;
    EXPECT_FALSE(decoded.members.empty()) << c.name;
  }
  // The whole archive as its writer made it.
  write_file(dir / "A.ARC", whole);
  const ArchiveSeen direct = read_kept(dir / "A.ARC", false);
  ASSERT_EQ(direct.members.size(), members.size());
  EXPECT_EQ(direct.members[8].bytes, part(text, 700000));
  EXPECT_EQ(direct.members[9].bytes, part(text, 3000));
  EXPECT_EQ(direct.members[9].verdict, unbale::Verdict::ok);
  EXPECT_EQ(direct.members[10].verdict, unbale::Verdict::length);
  EXPECT_EQ(direct.members[11].verdict, unbale::Verdict::crc);
  EXPECT_EQ(direct.exit_code, unbale::kExitMemberError);
}

// Every format's output is the same byte for byte whether the members are written on a
// thread of their own or by the reader, and whether stored members are read straight
// into the held buffer or decoded.
TEST(ConversionOutput, SameBytesEveryWay) {
  using arc_test::member;
  const Bytes text = arc_test::english_text(150000, 3);
  const std::vector<arc_test::Member> members = {
      member("README.TXT", 2, text),
      member("NOISE.BIN", 2, arc_test::random_bytes(60000, 4)),
      member("CRUNCHED.TXT", 9, arc_test::english_text(80000, 5)),
      with(member("BROKEN.DAT", 2, arc_test::english_text(9000, 6)), [](arc_test::Member& m) { m.crc = 7; }),
      member("EMPTY", 2, {}),
  };
  TempDir dir;
  write_file(dir / "MIXED.ARC", arc_test::write_archive(members));
  const unbale::FoundArchive found{dir / "MIXED.ARC", std::filesystem::file_size(dir / "MIXED.ARC")};
  quiet_messages();
  for (const char* format : {"tar", "tar.gz", "tar.xz", "tar.zst", "zip", "7z"}) {
    std::vector<Bytes> outputs;
    for (const bool threaded : {false, true})
      for (const bool plain : {true, false}) {
        const std::string folder = dir / ("out" + std::to_string(outputs.size()));
        std::filesystem::create_directory(folder);
        unbale::Conversion conversion;
        unbale::begin_conversion(conversion, format, folder);
        conversion.threaded_from = threaded ? 0 : UINT64_MAX;
        unbale::options.plain_decoders = plain;
        const unbale::ArchiveRecord record = unbale::convert_archive(conversion, found, [] {});
        unbale::options.plain_decoders = false;
        EXPECT_EQ(unbale::end_conversion(conversion), 0);
        EXPECT_EQ(record.exit_code, unbale::kExitMemberError) << format;
        outputs.push_back(read_file(folder + "/MIXED." + format));
        std::filesystem::remove_all(folder);
      }
    ASSERT_FALSE(outputs[0].empty()) << format;
    // gzip's header holds no time of the run (bytes 4 to 7), or two runs a second apart
    // would differ.
    if (std::string(format) == "tar.gz") {
      EXPECT_EQ(Bytes(outputs[0].begin() + 4, outputs[0].begin() + 8), Bytes(4, 0));
    }
    for (std::size_t k = 1; k < outputs.size(); ++k) EXPECT_EQ(outputs[k], outputs[0]) << format << " way " << k;
  }
}

}  // namespace
