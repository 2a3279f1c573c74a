// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extractor against hostile surroundings rather than hostile archives: output folders
// it cannot write, a disk that fills, a read-only file at the overwrite question, links
// named like members, and directories where a list file or an archive should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core_util.h"
#include "unbale/tests/support/arc_writer.h"

using namespace core_test;

namespace {

const Bytes kOne = text_bytes("one\r\n");
const Bytes kTwo = text_bytes("two, a little longer\r\n");

// ONE.TXT and TWO.TXT stored, then BIG.TXT squashed (method 9) with 200,000 bytes.
Bytes three_members() {
  std::vector<arc_test::Member> members = {arc_test::member("ONE.TXT", 2, kOne),
                                           arc_test::member("TWO.TXT", 2, kTwo),
                                           arc_test::member("BIG.TXT", 9, arc_test::english_text(200000, 5))};
  return arc_test::write_archive(members);
}

// A folder the program cannot write into: every member is reported, none is written,
// and the run ends with exit code 1. mode 0: the folder is not made at all.
void expect_unwritable(const char* folder_name, mode_t mode) {
  TempDir dir;
  write_file(dir / "T.ARC", three_members());
  if (mode != 0) {
    ASSERT_EQ(::mkdir((dir / folder_name).c_str(), mode), 0);
  }
  const std::string folder = std::string(folder_name) + "/";
  Result r = run(dir.path, {"T.ARC", folder});
  EXPECT_EQ(r.code, 1) << r.out;
  for (const char* name : {"ONE.TXT", "TWO.TXT", "BIG.TXT"}) {
    EXPECT_TRUE(contains(r.out, "UNBALE: Can't create: " + folder + name + "\n")) << r.out;
    EXPECT_FALSE(fs::exists(dir / (folder + name)));
  }
  if (mode != 0) ::chmod((dir / folder_name).c_str(), 0755);
}

TEST(Surroundings, OutputFolderMissing) { expect_unwritable("NOSUCH", 0); }

TEST(Surroundings, OutputFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  expect_unwritable("LOCKED", 0555);
}

// A disk that fills while a large member is written: the partial file is deleted and
// the program ends with "Disk full file: " and exit code 7; the members before stay whole.
TEST(Surroundings, DiskFullInLargeMember) {
  TempDir dir;
  write_file(dir / "T.ARC", three_members());
  Result r = run(dir.path, {"T.ARC"}, "", {}, 60000);
  EXPECT_EQ(r.code, 7) << r.out;
  EXPECT_TRUE(r.out.ends_with("unSquashing: BIG.TXT\n\nUNBALE: Disk full file: BIG.TXT\n")) << r.out;
  EXPECT_EQ(read_file(dir / "ONE.TXT"), kOne);
  EXPECT_EQ(read_file(dir / "TWO.TXT"), kTwo);
  EXPECT_FALSE(fs::exists(dir / "BIG.TXT"));
}

// Small members' files are finished off the main thread; their failures are still told,
// once each, in the members' order, with their exit codes: a folder where no file can be
// made (/proc/self/, which the superuser cannot write either), and a disk that fills with
// a small member, which leaves no part of it.
TEST(Surroundings, LateFailuresOfSmallMembers) {
  TempDir dir;
  write_file(dir / "T.ARC", three_members());
  Result r = run(dir.path, {"T.ARC", "/proc/self/"});
  EXPECT_EQ(r.code, 1) << r.out;
  std::size_t at = 0;
  for (const char* name : {"ONE.TXT", "TWO.TXT", "BIG.TXT"}) {
    const std::string line = std::string("UNBALE: Can't create: /proc/self/") + name + "\n";
    const std::size_t found = r.out.find(line);
    EXPECT_NE(found, std::string::npos) << name << "\n" << r.out;
    EXPECT_GE(found, at) << name << "\n" << r.out;
    EXPECT_EQ(r.out.find(line, found + 1), std::string::npos) << name << "\n" << r.out;
    if (found != std::string::npos) at = found;
  }

  TempDir full;
  std::vector<arc_test::Member> members = {arc_test::member("ONE.TXT", 2, kOne),
                                           arc_test::member("MID.TXT", 2, arc_test::english_text(5000, 1)),
                                           arc_test::member("TWO.TXT", 2, kTwo)};
  write_file(full / "T.ARC", arc_test::write_archive(members));
  r = run(full.path, {"T.ARC"}, "", {}, 2000);
  EXPECT_EQ(r.code, 7) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nUNBALE: Disk full file: MID.TXT\n")) << r.out;
  EXPECT_EQ(read_file(full / "ONE.TXT"), kOne);
  EXPECT_FALSE(fs::exists(full / "MID.TXT"));
  for (const auto& e : fs::directory_iterator(full.path)) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name == "T.ARC" || name == "ONE.TXT" || name == "TWO.TXT" || name[0] == '.') << name;
    EXPECT_FALSE(name.starts_with(".tmp")) << name;
  }
  if (fs::exists(full / "TWO.TXT")) {
    EXPECT_EQ(read_file(full / "TWO.TXT"), kTwo);
  }
}

// "y" at the question over a read-only file: the file cannot be created, it keeps its
// bytes, and the next members follow. Read-only stays read-only also for the superuser.
TEST(Surroundings, ReadOnlyFileAtOverwriteQuestion) {
  TempDir dir;
  write_file(dir / "T.ARC", three_members());
  write_file(dir / "ONE.TXT", text_bytes("kept"));
  ASSERT_EQ(::chmod((dir / "ONE.TXT").c_str(), 0444), 0);
  Result r = run(dir.path, {"T.ARC"}, "y");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(contains(r.out, "Warning!  file ONE.TXT already exists!  overwrite (y/n)? y\n"
                              " Extracting: ONE.TXT\nUNBALE: Can't create: ONE.TXT\n"))
      << r.out;
  EXPECT_EQ(read_file(dir / "ONE.TXT"), text_bytes("kept"));
  EXPECT_EQ(read_file(dir / "TWO.TXT"), kTwo);
  EXPECT_TRUE(fs::exists(dir / "BIG.TXT"));
}

// Symbolic links in the output folder named like members (also in another case): one to a
// file outside, one to a place outside where nothing is yet. Nothing is written through
// them, with the question answered "y" or without a question (-r), and the links stay.
TEST(Surroundings, LinksNamedLikeMembersAreNeverWrittenThrough) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"T.ARC", "out/"},
                                                std::vector<std::string>{"-r", "T.ARC", "out/"}}) {
    TempDir dir;
    TempDir outside;
    std::vector<arc_test::Member> members = {arc_test::member("one.txt", 2, kOne),
                                             arc_test::member("TWO.TXT", 3, kTwo),
                                             arc_test::member("THREE.TXT", 2, kOne)};
    write_file(dir / "T.ARC", arc_test::write_archive(members));
    write_file(outside / "target", text_bytes("outside"));
    fs::create_directory(dir / "out");
    fs::create_symlink(outside / "target", dir / "out/ONE.TXT");
    fs::create_symlink(outside / "nothing", dir / "out/TWO.TXT");
    Result r = run(dir.path, args, "yy");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(contains(r.out, "UNBALE: Can't create: out/one.txt\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "UNBALE: Can't create: out/TWO.TXT\n")) << r.out;
    EXPECT_EQ(read_file(outside / "target"), text_bytes("outside"));
    EXPECT_FALSE(fs::exists(outside / "nothing"));
    EXPECT_TRUE(fs::is_symlink(dir / "out/ONE.TXT"));
    EXPECT_TRUE(fs::is_symlink(dir / "out/TWO.TXT"));
    EXPECT_EQ(read_file(dir / "out/THREE.TXT"), kOne);
  }
}

// A directory named as a list file cannot be opened as one (exit code 8); a directory
// named as an archive is not found by the archive search (exit code 3), and one that
// matches a wildcard beside an archive is passed over.
TEST(Surroundings, DirectoriesInPlaceOfFiles) {
  TempDir dir;
  write_file(dir / "T.ARC", three_members());
  fs::create_directory(dir / "NAMES.LST");
  fs::create_directory(dir / "D.ARC");
  Result r = run(dir.path, {"-t", "T.ARC", "@NAMES.LST"});
  EXPECT_EQ(r.code, 8) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nUNBALE: Can't open list file: NAMES.LST\n")) << r.out;

  r = run(dir.path, {"-t", "D.ARC"});
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nUNBALE: Can't find: D.ARC\n")) << r.out;

  r = run(dir.path, {"-t", "*.ARC"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "D.ARC")) << r.out;
  EXPECT_TRUE(contains(r.out, "T.ARC has no errors.")) << r.out;
}

}  // namespace
