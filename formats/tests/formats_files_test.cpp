// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "formats/real6.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;
using formats::Parameters;
using formats::Strips;

namespace {

// Checks the storage formats against real files in a temporary folder. put and get handle raw
// bytes without the code under test, so layouts, short files and overlong files are checked
// independently of the readers and writers. pattern_strips and concatenated supply a picture and
// the bytes expected on disk. The tests cover round trips, the two ways a failure is reported (the
// last failing step, or a stop at the first one), a disk that fills up and the search for the icon
// file.
class FormatFiles : public test_support::TempFolderTest {
 protected:
  FormatFiles() : TempFolderTest("formats_test_") {}
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A missing file gives an empty vector, not a failure; the full disk test relies on this when it
  // compares a name that had no file before.
  std::vector<uint8_t> get(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Full-length strips whose byte i is seed + 7k + 13i modulo 256. With seed 1, strip 0 starts 1,
  // 14, 27 and strip 1 starts 8, so swapped or shifted records do not compare equal.
  static Strips pattern_strips(uint8_t seed) {
    Strips s;
    for (int k = 0; k < 5; ++k) {
      s[k].resize(formats::kPictureRecordBytes);
      for (std::size_t i = 0; i < s[k].size(); ++i) s[k][i] = uint8_t(seed + 7 * k + i * 13);
    }
    return s;
  }
  // Sorted because a directory is listed in no fixed order. Listing the whole folder also shows
  // files left behind under unexpected names.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(dir)) all.push_back(e.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  }
  static std::vector<uint8_t> concatenated(const Strips& s) {
    std::vector<uint8_t> all;
    for (const auto& strip : s) all.insert(all.end(), strip.begin(), strip.end());
    return all;
  }
};

const Parameters kStartWindow{-0.7, -1.2, 2.3, 1.2, 32};

TEST_F(FormatFiles, Names) {
  EXPECT_EQ(formats::picture_file_name("ABC", 'M'), "ABC.MGR");
  EXPECT_EQ(formats::parameter_file_name("AUTOSAVE", 'Z'), "AUTOSAVE.ZDT");
  EXPECT_EQ(formats::palette_file_name("A_1"), "A_1.PAL");
}

TEST_F(FormatFiles, ParameterRecordLayout) {
  auto b = formats::encode_parameters(kStartWindow);
  // Right, for example: 2.3 = 1.15 x 2^1, so the exponent byte is 129 + 1 = 0x82. The fraction
  // 0.15 gives 0.15 x 128 = 19.2, hence 0x13 in the last byte, and the remainder 0.2 repeats as
  // 0x33 in the lower ones. Down and Up differ only in the sign bit, 0x99 against 0x19.
  const uint8_t expected[26] = {0x80, 0x33, 0x33, 0x33, 0x33, 0xB3,   // Left -0.7
                                0x81, 0x9A, 0x99, 0x99, 0x99, 0x99,   // Down -1.2
                                0x82, 0x33, 0x33, 0x33, 0x33, 0x13,   // Right 2.3
                                0x81, 0x9A, 0x99, 0x99, 0x99, 0x19,   // Up 1.2
                                32, 0};
  EXPECT_TRUE(std::equal(b.begin(), b.end(), expected));
  Parameters p = formats::decode_parameters(b);
  // The decoded value is the nearest 6-byte real, not the double -0.7, so equality would fail. The
  // widest spacing here is 2^-38, about 3.6e-12, for Right, which keeps the rounding error below
  // the tolerance.
  EXPECT_NEAR(p.left, -0.7, 1e-11);
  EXPECT_NEAR(p.down, -1.2, 1e-11);
  EXPECT_NEAR(p.right, 2.3, 1e-11);
  EXPECT_NEAR(p.up, 1.2, 1e-11);
  EXPECT_EQ(p.depth, 32);
  // Low byte first: 0xFC18 is 64536 unsigned and -1000 as a signed word, so the sign must survive
  // decoding.
  b[24] = 0x18;
  b[25] = 0xFC;  // -1000
  b[6] = 0;      // Down: exponent 0 means 0
  p = formats::decode_parameters(b);
  EXPECT_EQ(p.depth, -1000);
  EXPECT_EQ(p.down, 0.0);
}

TEST_F(FormatFiles, PictureRoundTripAndReplace) {
  // Longer than the 112500 bytes written next, so a tail left from the earlier file would show in
  // the comparison.
  put("P.MGR", std::vector<uint8_t>(200000, 0xEE));  // replaced, not overwritten in place
  Strips s = pattern_strips(1);
  ASSERT_EQ(formats::write_picture(path("P.MGR"), path("P.MDT"), s, kStartWindow), 0);
  EXPECT_EQ(get("P.MGR"), concatenated(s));
  auto par = get("P.MDT");
  auto expected = formats::encode_parameters(kStartWindow);
  EXPECT_EQ(par, std::vector<uint8_t>(expected.begin(), expected.end()));

  Strips back;
  Parameters p;
  bool read_in_full = false;
  // Names in lower case must find the files written under upper case names.
  ASSERT_EQ(formats::read_picture(path("p.mgr"), path("p.mdt"), back, p, read_in_full), 0);
  EXPECT_TRUE(read_in_full);
  EXPECT_EQ(back, s);
  // Compared as encoded records, since the doubles read back carry the rounding of the 6-byte real
  // and differ from the literals.
  EXPECT_EQ(formats::encode_parameters(p), expected);
  Strips slide;
  EXPECT_EQ(formats::read_picture_records(path("P.MGR"), slide), 0);
  EXPECT_EQ(slide, s);
}

TEST_F(FormatFiles, LoadFailures) {
  Strips s = pattern_strips(3);
  ASSERT_EQ(formats::write_picture(path("P.MGR"), path("P.MDT"), s, kStartWindow), 0);
  // Differs from kStartWindow in every field, so kept and replaced parameters can be told apart.
  const Parameters before{1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    std::size_t picture_bytes;   // SIZE_MAX: no picture file
    std::size_t parameter_bytes;  // SIZE_MAX: no parameter file
    // The code of the last failing step. With the picture missing, open fails first, but the five
    // reads and the close then each give 103, and the successful parameter steps do not reset it.
    // With 50000 picture bytes, two records are whole (45000), the third gets 5000 and the rest
    // nothing, so 100 remains.
    int code;
    bool parameters_taken;
  } cases[] = {
      {"missing picture: reads and close of an unopened file", SIZE_MAX, 26, 103, true},
      {"missing parameter file", 112500, SIZE_MAX, 103, false},
      {"short picture", 50000, 26, 100, true},
      {"short parameter file", 112500, 20, 100, false},
      {"longer files load", 112600, 30, 0, true},
  };
  auto all = concatenated(s);
  auto par = formats::encode_parameters(kStartWindow);
  for (const Case& c : cases) {
    // Clears what the previous case left; removing a name that does not exist is no error.
    fs::remove(path("L.MGR"));
    fs::remove(path("L.MDT"));
    std::vector<uint8_t> pic_bytes(all);
    // Cuts the file or pads it with 0x55: 112600 adds 100 bytes that the reader must ignore.
    // SIZE_MAX becomes 0 because a vector cannot grow to that size; that buffer is never written
    // out.
    pic_bytes.resize(c.picture_bytes == SIZE_MAX ? 0 : c.picture_bytes, 0x55);
    std::vector<uint8_t> par_bytes(par.begin(), par.end());
    par_bytes.resize(c.parameter_bytes == SIZE_MAX ? 0 : c.parameter_bytes, 0x55);
    if (c.picture_bytes != SIZE_MAX) put("L.MGR", pic_bytes);
    if (c.parameter_bytes != SIZE_MAX) put("L.MDT", par_bytes);
    // Prefilled with another pattern, so bytes that match the file's were really read from it.
    Strips back = pattern_strips(99);
    Parameters p = before;
    // Starts as true, so a false result must have been set by read_picture.
    bool full = true;
    EXPECT_EQ(formats::read_picture(path("L.MGR"), path("L.MDT"), back, p, full), c.code) << c.name;
    EXPECT_EQ(full, c.parameters_taken) << c.name;
    EXPECT_EQ(formats::encode_parameters(p),
              formats::encode_parameters(c.parameters_taken ? kStartWindow : before))
        << c.name;
    // The strips hold the bytes that the picture file held, in order.
    if (c.picture_bytes != SIZE_MAX) {
      auto got = concatenated(back);
      // A longer file is compared over the 112500 bytes that fit the strips, a short one over the
      // bytes it had.
      std::size_t n = std::min(c.picture_bytes, all.size());
      EXPECT_TRUE(std::equal(all.begin(), all.begin() + long(n), got.begin())) << c.name;
    }
  }
}

TEST_F(FormatFiles, OneFileFailingToCreateStillWritesTheOther) {
  // A directory of that name makes create fail. The writes and the close that follow give 103,
  // which stays the result because the steps on the other file succeed.
  fs::create_directory(path("D.MGR"));
  Strips s = pattern_strips(5);
  EXPECT_EQ(formats::write_picture(path("D.MGR"), path("D.MDT"), s, kStartWindow), 103);
  EXPECT_EQ(get("D.MDT").size(), 26u);
  fs::create_directory(path("E.MDT"));
  EXPECT_EQ(formats::write_picture(path("E.MGR"), path("E.MDT"), s, kStartWindow), 103);
  EXPECT_EQ(get("E.MGR"), concatenated(s));
}

// A size limit stands for a full disk: a write cut short gives 101, the file that fell
// short is dropped and the file of that name stays whole (a new name stays free); a file
// of the pair that was written whole takes its name.
TEST_F(FormatFiles, FullDiskKeepsTheEarlierFiles) {
  const Strips old_strips = pattern_strips(3);
  const Parameters old_window{1, 2, 3, 4, 5};
  const gfx::Palette old_palette{16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  struct Case {
    // 50000 cuts the picture in its third record but leaves room for the 26 and 17 byte files; 10
    // cuts all three.
    long limit;
    bool earlier;     // an earlier picture, parameter and palette file of the name
  } cases[] = {{50000, true}, {50000, false}, {10, true}, {10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.earlier ? " over earlier files" : " new"));
    for (const char* name : {"F.MGR", "F.MDT", "F.PAL"}) fs::remove(path(name));
    if (c.earlier) {
      ASSERT_EQ(formats::write_picture(path("F.MGR"), path("F.MDT"), old_strips, old_window), 0);
      ASSERT_EQ(formats::write_palette(path("F.PAL"), old_palette), 0);
    }
    const auto before = [&](const char* name) { return c.earlier ? get(name) : std::vector<uint8_t>{}; };
    const auto old_picture = before("F.MGR"), old_parameters = before("F.MDT"), old_pal = before("F.PAL");
    // The limit applies to a whole process, so only the child takes it and the parent can go on to
    // check the files and run the next case.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // A write past the limit raises SIGXFSZ, which would end the child; with the signal ignored,
      // the write call reports the failure instead.
      struct rlimit lim = {rlim_t(c.limit), rlim_t(c.limit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      int r = formats::write_picture(path("F.MGR"), path("F.MDT"), pattern_strips(7), kStartWindow);
      gfx::Palette p{16, {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29}};
      // Both codes travel to the parent in the exit status, as a failed expectation in the child
      // would not be counted there. _exit also skips the child's copy of the fixture teardown.
      int q = formats::write_palette(path("F.PAL"), p);
      ::_exit(r == 101 && q == (c.limit < 17 ? 101 : 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get("F.MGR"), old_picture);
    // The parameter record was written whole and takes its name, although the picture beside it
    // was dropped.
    if (c.limit >= 26) {
      const auto record = formats::encode_parameters(kStartWindow);
      EXPECT_EQ(get("F.MDT"), std::vector<uint8_t>(record.begin(), record.end()));
    } else {
      EXPECT_EQ(get("F.MDT"), old_parameters);
      EXPECT_EQ(get("F.PAL"), old_pal);
    }
    std::vector<std::string> left = names();
    std::vector<std::string> expected;
    // With limit 10 and no earlier files the list stays empty: nothing may remain, not even a
    // partly written file.
    if (c.earlier) expected = {"F.MDT", "F.MGR", "F.PAL"};
    else if (c.limit >= 26) expected = {"F.MDT", "F.PAL"};
    EXPECT_EQ(left, expected);
  }
}

TEST_F(FormatFiles, Palette) {
  gfx::Palette p{16, {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29}};
  ASSERT_EQ(formats::write_palette(path("X.PAL"), p), 0);
  EXPECT_EQ(get("X.PAL"), (std::vector<uint8_t>{16, 0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59,
                                                31, 43, 15, 13, 29}));
  gfx::Palette q{};
  EXPECT_EQ(formats::read_palette(path("x.pal"), q), 0);
  EXPECT_EQ(std::memcmp(&p, &q, 17), 0);
  EXPECT_EQ(formats::read_palette_record(path("X.PAL"), q), 0);

  // A short file: its bytes replace the first bytes, the rest stays.
  put("S.PAL", {8, 63, 62, 0xFF});
  // Starts from p so that untouched bytes can be recognised. The four bytes of the file cover the
  // size and colors 0 to 2; the other 13 colors must stay. Colors are signed, so 0xFF reads as -1.
  gfx::Palette r = p;
  EXPECT_EQ(formats::read_palette(path("S.PAL"), r), 100);
  EXPECT_EQ(r.size, 8);
  EXPECT_EQ(r.colors[0], 63);
  EXPECT_EQ(r.colors[1], 62);
  EXPECT_EQ(r.colors[2], -1);
  EXPECT_EQ(std::memcmp(r.colors + 3, p.colors + 3, 13), 0);
  r = p;
  EXPECT_EQ(formats::read_palette_record(path("S.PAL"), r), 100);
  EXPECT_EQ(r.colors[2], -1);

  r = p;
  // The same missing file, reported in two ways: read_palette goes on to a read and a close that
  // give 103, while read_palette_record stops at the failed open with 2.
  EXPECT_EQ(formats::read_palette(path("NONE.PAL"), r), 103);
  EXPECT_EQ(formats::read_palette_record(path("NONE.PAL"), r), 2);
  EXPECT_EQ(std::memcmp(&p, &r, 17), 0);
}

TEST_F(FormatFiles, SlideshowReadsStopAtTheFirstFailure) {
  Strips s;
  EXPECT_EQ(formats::read_picture_records(path("NONE.MGR"), s), 2);
  // The first record is whole and the second gets only 7500 of its 22500 bytes.
  put("S.MGR", std::vector<uint8_t>(30000, 1));
  EXPECT_EQ(formats::read_picture_records(path("S.MGR"), s), 100);
}

TEST_F(FormatFiles, IconFile) {
  formats::Icons icons;
  // A different value in each record, so records in the wrong order would show.
  for (int k = 0; k < 5; ++k) icons[k].fill(uint8_t(k + 1));
  ASSERT_EQ(formats::write_icon_file(path("KOLDAR.SPR"), icons), 0);
  EXPECT_EQ(get("KOLDAR.SPR").size(), 7005u);
  formats::Icons back{};
  EXPECT_EQ(formats::read_icon_file(path("KOLDAR.SPR"), back), 0);
  EXPECT_EQ(back, icons);
  EXPECT_EQ(formats::read_icon_file(path("NONE.SPR"), back), 2);
  // One byte less than 5 x 1401 = 7005, so just the last record is short.
  put("SHORT.SPR", std::vector<uint8_t>(7004, 0));
  EXPECT_EQ(formats::read_icon_file(path("SHORT.SPR"), back), 100);
  put("LONG.SPR", std::vector<uint8_t>(8000, 9));
  EXPECT_EQ(formats::read_icon_file(path("LONG.SPR"), back), 0);
}

// The icon file of the current directory comes first; without one, the program's own,
// then the one of the installed data folder, share/koldar beside the program's folder.
TEST_F(FormatFiles, ProgramIconFile) {
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // below are EXPECT, not ASSERT, so a failing one does not skip that step.
  fs::path old = fs::current_path();
  fs::current_path(dir);
  formats::Icons icons;
  std::vector<std::string> searched;
  int found = formats::read_program_icon_file(icons, &searched);
  fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string beside = exe_dir.string() + "/KOLDAR.SPR";
  const std::string installed = exe_dir.parent_path().string() + "/share/koldar/KOLDAR.SPR";
  // The folder of the test program may or may not hold an icon file, so both outcomes are
  // accepted. The search ends at the first file found, and the last path listed gave the result.
  if (fs::exists(beside)) {
    EXPECT_EQ(searched, (std::vector<std::string>{"KOLDAR.SPR", beside}));
    EXPECT_EQ(found, 0);
  } else {
    EXPECT_EQ(searched, (std::vector<std::string>{"KOLDAR.SPR", beside, installed}));
    EXPECT_EQ(found, fs::exists(installed) ? 0 : 2);
  }

  // A file that exists but is short ends the search with 100 instead of passing on to the next
  // folder. The list must then hold one path, which also shows that the entries of the earlier
  // call were cleared.
  put("KOLDAR.SPR", std::vector<uint8_t>(100, 0));
  EXPECT_EQ(formats::read_program_icon_file(icons, &searched), 100);
  EXPECT_EQ(searched, std::vector<std::string>{"KOLDAR.SPR"});
  fs::current_path(old);
}

}  // namespace
