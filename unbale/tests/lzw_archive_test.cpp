// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The real program on archives: the fixtures of every method, and archives of every
// method written by the test writer, tested and extracted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "unbale/tests/lzw_util.h"

namespace {

using arc_test::Bytes;
using arc_test::Member;
using arc_test::TempDir;
using lzw_test::kFixtures;
using lzw_test::kProgram;

// Runs the real program on archives and checks its messages, its exit code and the files it
// extracts. The fixtures and the round trips go through the same two steps in one folder: a run
// with -t, whose output expect_tested_ok() searches, then an extraction whose files are compared
// byte for byte with the originals. The later tests write members that don't match their headers
// or can't be decoded, and check what the program reports and which files it leaves. Output passes
// through run_on(), which removes the CRs so that expected text can be written with "\n" alone.
std::string strip_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

// Copies an archive into a fresh directory, runs the program there.
int run_on(const TempDir& dir, const std::vector<std::string>& options, std::string& out) {
  // The archive must already lie in dir: the callers put it there, and this only adds the
  // program's path in front of the options.
  std::vector<std::string> args{kProgram};
  args.insert(args.end(), options.begin(), options.end());
  const int code = arc_test::run_program(dir.path, args, out);
  out = strip_cr(out);
  return code;
}

void expect_tested_ok(const std::string& out, const std::vector<std::string>& names, const std::string& archive) {
  for (const std::string& name : names) {
    std::string padded = name;
    // Names are padded to 14 characters before "Ok"; taking the larger width keeps resize from
    // cutting a longer name.
    padded.resize(std::max<std::size_t>(14, name.size()), ' ');
    EXPECT_NE(out.find("Testing: " + padded + "Ok\n"), std::string::npos) << name << "\n" << out;
  }
  EXPECT_NE(out.find(archive + " has no errors."), std::string::npos) << out;
}

struct Fixture {
  const char* archive;
  std::vector<std::string> members;
  // The option that extracts with a password, or null for a plain -x.
  const char* options = nullptr;
};

TEST(Fixtures, EveryMethodTestsOkAndExtractsByteIdentical) {
  // password.arc comes twice because the password must work in capitals and in small letters.
  const Fixture fixtures[] = {
      {"crunched.arc", {"BIGTEXT.TXT"}},
      {"squashed.arc", {"BIGTEXT.TXT", "MARKS.DAT", "TEXT.TXT"}},
      {"old.arc", {"ONE.TXT", "TEXT.TXT", "RUNS.DAT", "MARKS.DAT", "SKEW.DAT", "NOISE.BIN", "DISKCALL.COM"}},
      {"mixed.arc", {"DISKCALL.COM", "EMPTY.TXT", "NOISE.BIN", "ONE.TXT", "RUNS.DAT", "MARKS.DAT", "TEXT.TXT"}},
      {"prefixed.arc", {"DISKCALL.COM", "MARKS.DAT", "TEXT.TXT"}},
      {"squeezed.arc", {"SKEW.DAT", "TEXT.TXT", "EMPTY.TXT", "ONE.TXT", "MARKS.DAT"}},
      {"stored.arc", {"EMPTY.TXT", "NOISE.BIN", "ONE.TXT", "TEXT.TXT"}},
      {"password.arc", {"ONE.TXT", "RUNS.DAT", "TEXT.TXT"}, "-gSECRET"},
      {"password.arc", {"ONE.TXT", "RUNS.DAT", "TEXT.TXT"}, "-gsecret"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.archive);
    // A fresh folder for each archive: several hold members of the same name, and a file left by
    // an earlier one could hide a failed extraction.
    TempDir dir;
    std::filesystem::copy_file(kFixtures + "/" + f.archive, dir.path + "/" + f.archive);
    std::string out;
    // Skipping the dash joins the two options: "-gSECRET" becomes "-tgSECRET".
    const std::string test_option = f.options ? std::string("-t") + (f.options + 1) : "-t";
    EXPECT_EQ(run_on(dir, {test_option, f.archive}, out), 0) << out;
    expect_tested_ok(out, f.members, f.archive);
    const std::string extract_option = f.options ? f.options : "-x";
    ASSERT_EQ(run_on(dir, {extract_option, f.archive}, out), 0) << out;
    for (const std::string& name : f.members) {
      EXPECT_EQ(arc_test::read_file(dir.path + "/" + name), arc_test::read_file(kFixtures + "/src/" + name)) << name;
      struct stat st{};
      ASSERT_EQ(stat((dir.path + "/" + name).c_str(), &st), 0);
      // An extracted file must carry the date and time of its header, not those of the run.
      EXPECT_EQ(dos::dos_date(st.st_mtime), arc_test::kDate) << name;
      EXPECT_EQ(dos::dos_time(st.st_mtime), arc_test::kTime) << name;
    }
  }
}

// Inputs of the shapes that matter to the coders.
std::vector<std::pair<std::string, Bytes>> round_trip_inputs() {
  std::vector<std::pair<std::string, Bytes>> in;
  in.emplace_back("EMPTY", Bytes{});
  in.emplace_back("ONE", Bytes{'x'});
  in.emplace_back("MARK", Bytes{0x90});
  in.emplace_back("TEXT", arc_test::english_text(90000, 11));
  in.emplace_back("NOISE", arc_test::random_bytes(70000, 12));
  in.emplace_back("RUN", Bytes(100000, 'r'));
  in.emplace_back("MARKRUNS", Bytes(3000, 0x90));
  Bytes structured;
  for (int k = 0; k < 60000; ++k) {
    // The pattern changes every 700 bytes and repeats after 2,800: a run of 0x90, counting bytes,
    // 0 1 2 over and over, then each value seven times. At k = 2100 the last one starts with 2100
    // / 7 = 300, stored as 44.
    const int phase = (k / 700) % 4;
    structured.push_back(phase == 0 ? 0x90 : phase == 1 ? uint8_t(k) : phase == 2 ? uint8_t(k % 3) : uint8_t(k / 7));
  }
  in.emplace_back("STRUCT", structured);
  Bytes all;
  // 37 is odd, so each block of 256 bytes holds every value exactly once, in a scattered order;
  // there are 40 such blocks.
  for (int k = 0; k < 256 * 40; ++k) all.push_back(uint8_t(k * 37));
  in.emplace_back("ALLBYTES", all);
  return in;
}

TEST(RoundTrip, EveryMethodThroughTheProgram) {
  const auto inputs = round_trip_inputs();
  for (int method : {1, 2, 3, 4, 5, 6, 8, 9}) {
    SCOPED_TRACE("method " + std::to_string(method));
    std::vector<Member> members;
    std::vector<std::string> names;
    for (const auto& [name, data] : inputs) {
      Member m = arc_test::member(name + ".M" + std::to_string(method), method, data);
      names.push_back(m.name);
      members.push_back(m);
    }
    if (method == 8 || method == 9) {
      // Early clear codes, and a table that fills and stays full.
      const int width = method == 8 ? 12 : 13;
      const Bytes text = arc_test::english_text(200000, 13);
      members.push_back(arc_test::member("CLEARS", method, text));
      // Only the packed bytes are replaced. The member's data stays the plain text, which the
      // extracted file is compared with below.
      members.back().packed = arc_test::crunch_dynamic(text, width, {true, 100});
      members.push_back(arc_test::member("FULL", method, text));
      members.back().packed = arc_test::crunch_dynamic(text, width, {false, 0});
      names.push_back("CLEARS");
      names.push_back("FULL");
    }
    for (const std::string password : {"", "KEY7"}) {
      TempDir dir;
      arc_test::ArchiveOptions options;
      options.password = password;
      arc_test::write_file(dir.path + "/RT.ARC", arc_test::write_archive(members, options));
      // An empty password leaves plain -t and -x; otherwise the options become -tgKEY7 and
      // -xgKEY7.
      const std::string g = password.empty() ? "" : "g" + password;
      std::string out;
      EXPECT_EQ(run_on(dir, {"-t" + g, "RT.ARC"}, out), 0) << out;
      expect_tested_ok(out, names, "RT.ARC");
      ASSERT_EQ(run_on(dir, {"-x" + g, "RT.ARC"}, out), 0) << out;
      for (const Member& m : members) EXPECT_EQ(arc_test::read_file(dir.path + "/" + m.name), m.data) << m.name;
    }
  }
}

// A member whose data decodes past the length in its header ends at that length in every
// method, and its CRC is taken over those bytes; one whose data ends before the length
// fails the check.
TEST(RoundTrip, EveryMethodStopsAtTheHeaderLength) {
  const Bytes tail = arc_test::english_text(5000, 21);
  const Bytes after = arc_test::english_text(300, 22);
  // Method 1 is left out because its header has no unpacked size to stop at.
  for (int method : {2, 3, 4, 5, 6, 8, 9}) {
    SCOPED_TRACE("method " + std::to_string(method));
    std::vector<Member> members;
    // The cut lands inside the first output block, and in a later one.
    for (const std::size_t size : {std::size_t(2048), std::size_t(70000)}) {
      const Bytes kept = arc_test::english_text(size, uint32_t(size));
      Bytes longer = kept;
      longer.insert(longer.end(), tail.begin(), tail.end());
      Member m = arc_test::member("LONG" + std::to_string(size), method, kept);
      // The member is made from the kept bytes, but its packed data codes 5,000 bytes more, so the
      // decoder has to stop in the middle of the stream.
      m.packed = arc_test::encode(method, longer);
      members.push_back(m);
    }
    Member short_member = arc_test::member("SHORT", method, tail);
    // The header promises 5,001 bytes while the data decodes to 5,000.
    short_member.unpacked_size = uint32_t(tail.size() + 1);
    members.push_back(short_member);
    // A stored member behind the others shows that the program finds the next header after a cut
    // member and after a failed one.
    members.push_back(arc_test::member("AFTER", 2, after));
    TempDir dir;
    arc_test::write_file(dir.path + "/L.ARC", arc_test::write_archive(members));
    std::string out;
    // SHORT alone makes the exit code 1; the other members still test Ok.
    EXPECT_EQ(run_on(dir, {"-t", "L.ARC"}, out), 1) << out;
    EXPECT_NE(out.find("Testing: LONG2048      Ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Testing: LONG70000     Ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Testing: SHORT         UNBALE:  Warning!  file SHORT fails CRC check.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("Testing: AFTER         Ok\n"), std::string::npos) << out;
    EXPECT_EQ(run_on(dir, {"-x", "L.ARC"}, out), 1) << out;
    // This includes SHORT: its file is kept with the 5,000 bytes that were decoded, despite the
    // failed check.
    for (const Member& m : members) EXPECT_EQ(arc_test::read_file(dir.path + "/" + m.name), m.data) << m.name;
  }
}

TEST(RoundTrip, CircularHashedChainEndsWithTableOverflow) {
  TempDir dir;
  const Bytes good = arc_test::english_text(5000, 4);
  // LOOP.TXT is created empty and gets its packed bytes below. It stands between two good members
  // to show what happens before and after the failure.
  std::vector<Member> members{arc_test::member("GOOD.TXT", 5, good), arc_test::member("LOOP.TXT", 5, {}),
                              arc_test::member("AFTER.TXT", 2, good)};
  members[1].packed = arc_test::circular_hashed_stream();
  arc_test::write_file(dir.path + "/LOOP.ARC", arc_test::write_archive(members));
  std::string out;
  // With no option the program extracts. Unlike a failed CRC check, which gives 1 and goes on,
  // this error ends the run with 6, so AFTER.TXT is never reached.
  EXPECT_EQ(run_on(dir, {"LOOP.ARC"}, out), 6);
  EXPECT_NE(out.find("\nUNBALE: Internal table overflow\n"), std::string::npos) << out;
  EXPECT_EQ(arc_test::read_file(dir.path + "/GOOD.TXT"), good);
  // The member's file is kept with what was written (here nothing had been flushed yet).
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/LOOP.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/AFTER.TXT"));
}

}  // namespace
