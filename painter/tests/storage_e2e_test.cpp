// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter run through scripts: the Files menu, its dialogs and the files it writes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "platform/graphics.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kDefaultPaletteFile = {16, 0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};

class StorageScript : public test_support::TempFolderTest {
 protected:
  StorageScript() : TempFolderTest("storage_e2e_") {}
  Bytes get(const std::string& name) const { return painter_test::read_bytes(path(name)); }
  void put(const std::string& name, const Bytes& bytes) const {
    painter_test::write_bytes(path(name), bytes);
  }

  // Runs build/koldar on the script in the test's folder; file_limit > 0 stands for a disk
  // that is full after that many bytes of a file.
  int run(const std::string& script, long file_limit = 0) {
    return painter_test::run_koldar(dir, script, messages, {.file_bytes = file_limit});
  }

  std::string messages;
};

using painter_test::expect_region;

// The text line of the I/O error dialog.
std::string expect_io_error(const char* text) {
  return expect_region(381, 288, 579, 299, [text] {
    gfx::SetFillStyle(4);
    gfx::Bar(380, 280, 580, 330);
    gfx::SetColor(15);
    gfx::OutTextXY(387, 290, text);
  });
}

// Image blocks of a pattern, with filler that must travel with them.
formats::Strips pattern_strips() {
  gfx::InitGraph();
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) gfx::PutPixel(x, y, (x * 3 + y * 5) / 7 % 16);
  formats::Strips s;
  for (int k = 0; k < 5; ++k) {
    s[k].assign(22500, uint8_t(0x5A + k));
    gfx::GetImage(0, 70 * k, 639, 70 * k + 69, s[k]);
  }
  return s;
}

const formats::Parameters kOtherWindow{-2.25, -1.5, 1.125, 1.5, 120};

void write_picture(const std::string& dir, const std::string& base) {
  ASSERT_EQ(formats::write_picture(dir + "/" + base + ".MGR", dir + "/" + base + ".MDT",
                                   pattern_strips(), kOtherWindow),
            0);
}

const char* kQuit = "key Q\nkey Y\n";  // in the Files menu

TEST_F(StorageScript, PaletteSavedAfterStartUpAndLoadedBack) {
  put("RED.PAL", {16, 4, 4, 4, 4, 4, 4, 4, 4, 36, 36, 36, 36, 36, 36, 36, 36});
  std::string script =
      "key F\nkey A\nkey S\nkey G\n"
      "key Enter\nkey Backspace\nkey Backspace\nkey Backspace\n"  // the field held RED
      "type blue\nkey Enter\nkey O\n"  // save BLUE
      "key L\nkey G\nkey Down\nkey O\n"           // load the second entry, RED
      "key S\nkey G\nkey Enter\n"
      "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
      "type copy\nkey Enter\nkey O\n";  // save it as COPY
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  EXPECT_EQ(get("BLUE.PAL"), kDefaultPaletteFile);
  EXPECT_EQ(get("COPY.PAL"), get("RED.PAL"));
}

TEST_F(StorageScript, PictureLoadedAndSavedUnderATypedName) {
  write_picture(dir, "pic");  // a lower-case name loads too
  std::string script =
      "key F\nkey G\nkey O\n"                                   // load PIC, the first entry
      "key S\nkey G\nkey Enter\n"
      "key Backspace\nkey Backspace\nkey Backspace\ntype Q_1\nkey Enter\nkey O\n"
      "key E\n"
      "expect-pixel 239 210 2\n"  // the status bar: a picture is in memory
      "key F\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  EXPECT_EQ(get("Q_1.MGR"), get("pic.MGR"));
  EXPECT_EQ(get("Q_1.MDT"), get("pic.MDT"));
  EXPECT_EQ(get("Q_1.MGR").size(), 112500u);
}

TEST_F(StorageScript, DrawnPictureSavedWithTheStartUpWindow) {
  std::string script =
      "key D\nkey G\n"
      "key F\nkey P\nkey S\nkey G\nkey Enter\ntype START\nkey Enter\nkey O\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  EXPECT_EQ(get("START.MDT"),
            (Bytes{0x80, 0x33, 0x33, 0x33, 0x33, 0xB3, 0x81, 0x9A, 0x99, 0x99, 0x99, 0x99,
                   0x82, 0x33, 0x33, 0x33, 0x33, 0x13, 0x81, 0x9A, 0x99, 0x99, 0x99, 0x19,
                   32, 0}));
  Bytes picture = get("START.MGR");
  ASSERT_EQ(picture.size(), 112500u);
  EXPECT_EQ(Bytes(picture.begin(), picture.begin() + 4), (Bytes{0x7F, 0x02, 0x45, 0x00}));
}

TEST_F(StorageScript, MissingPictureReports103) {
  std::string script = "key F\nkey G\nkey Enter\ntype NONE\nkey Enter\nkey O\n" +
                       expect_io_error("I/O ERROR #103 DETECTED") +
                       "pointer 475 312 left\n"  // Ok by the pointer
                       "pointer 475 312\n"
                       "expect-pixel 400 300 8\n"
                       "expect-pixel 500 150 8\n"  // the dialog box is gone too
                       "key E\n"
                       "expect-pixel 239 210 4\n"
                       "key F\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
}

TEST_F(StorageScript, ShortPictureReports100AndLeavesNoPicture) {
  write_picture(dir, "S");
  fs::resize_file(path("S.MGR"), 50000);
  std::string script = "key F\nkey G\nkey O\n" + expect_io_error("I/O ERROR #100 DETECTED") +
                       "key o\n"
                       "key E\n"
                       "expect-pixel 239 210 4\n"
                       "key F\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
}

TEST_F(StorageScript, ShortPaletteReports100WithItsBytesTaken) {
  put("SP.PAL", {16, 63, 62});
  std::string script = "key F\nkey A\nkey G\nkey O\n" + expect_io_error("I/O ERROR #100 DETECTED") +
                       "key Esc\n"
                       "key S\nkey G\nkey Enter\nkey Backspace\nkey Backspace\ntype OUT\n"
                       "key Enter\nkey O\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  Bytes expected = kDefaultPaletteFile;
  expected[1] = 63;
  expected[2] = 62;
  EXPECT_EQ(get("OUT.PAL"), expected);
}

// A save that runs into a full disk shows 101 and drops the picture file it was writing:
// an earlier file of the name stays whole, a new name gets none. The parameter file fits
// and is written.
TEST_F(StorageScript, FullDiskReports101AndKeepsTheEarlierFile) {
  write_picture(dir, "P");
  const Bytes earlier(112500, 0x3C);
  put("X.MGR", earlier);
  for (const char* name : {"X", "Y"}) {
    std::string script = "key F\nkey G\nkey O\n"
                         "key S\nkey G\nkey Enter\nkey Backspace\ntype " + std::string(name) +
                         "\nkey Enter\nkey O\n" +
                         expect_io_error("I/O ERROR #101 DETECTED") + "key Enter\n";
    ASSERT_EQ(run(script + kQuit, 50000), 0) << name << messages;
    EXPECT_EQ(get(std::string(name) + ".MDT"), get("P.MDT")) << name;
  }
  EXPECT_EQ(get("X.MGR"), earlier);
  EXPECT_FALSE(fs::exists(path("Y.MGR")));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().substr(0, 5), ".tmp-") << e.path();
}

TEST_F(StorageScript, FailedAutosaveShownOnce) {
  fs::create_directory(path("AUTOSAVE.MGR"));
  std::string dialog = painter_test::expect_autosave_error(103);
  std::string script = "key T\nkey O\nkey E\n"  // AUTOSAVE on
                       "key D\nkey G\n" +       // a full Draw pass
                       dialog +
                       "key Enter\n"
                       "expect-pixel 110 105 8\n"
                       "key F\nkey E\n"
                       "expect-pixel 110 105 8\n"  // the next pass shows no dialog
                       "key F\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  EXPECT_EQ(get("AUTOSAVE.MDT").size(), 26u);
}

// The keys and the pointer of the file dialog move through a list of 15 palettes; Ok
// loads the entry in the name field.
TEST_F(StorageScript, DialogListKeysAndPick) {
  for (int i = 1; i <= 15; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%02d.PAL", i);
    Bytes b = kDefaultPaletteFile;
    b[16] = uint8_t(i);
    put(name, b);
  }
  struct Case {
    const char* keys;
    int entry;
  } cases[] = {
      {"key 2\n", 15},                        // top 4, row 11
      {"key 2\nkey Up\n", 14},
      {"key 2\nkey 8\nkey Down\n", 2},     // back to the top, then down one
      {"key Down\nkey Down\nkey Up\n", 2},
      {"key 2\npointer 400 140 left\npointer 400 140\n", 7},  // row 3 below top 4
      {"pointer 420 227 left\npointer 0 0\n", 12},              // the bottom row
  };
  for (const Case& c : cases) {
    fs::remove(path("OUT.PAL"));
    std::string script = std::string("key F\nkey A\nkey G\n") + c.keys +
                         "key O\n"
                         "key S\nkey G\nkey Enter\nkey Backspace\nkey Backspace\nkey Backspace\n"
                         "type out\nkey Enter\nkey O\n";
    ASSERT_EQ(run(script + kQuit), 0) << c.keys << messages;
    Bytes out = get("OUT.PAL");
    ASSERT_EQ(out.size(), 17u) << c.keys;
    EXPECT_EQ(out[16], c.entry) << c.keys;
  }
}

// The name entry takes A-Z (upper-cased), digits and "_", at most 8 of them; other keys
// are ignored, and Ok does nothing while the field is empty.
TEST_F(StorageScript, NameEntry) {
  std::string script =
      "key F\nkey A\nkey S\nkey G\n"
      "key O\n"  // refused: no name yet
      "key Enter\ntype a-b.c d\nkey Esc\nkey Enter\nkey O\n"
      "key G\nkey Enter\nkey Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
      "type long_name_typed\nkey Enter\nkey O\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".PAL") names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ABCD.PAL", "LONG_NAM.PAL"}));
}

// The letter is that of the formula selected when the save runs.
TEST_F(StorageScript, SaveAfterSwitchingTheFormulaUsesTheNewLetter) {
  write_picture(dir, "P");
  std::string script = "key F\nkey G\nkey O\nkey E\n"  // load P.MGR
                       "key T\nkey K\nkey E\n"           // Karven
                       "key F\nkey S\nkey G\nkey Enter\ntype X\nkey Enter\nkey O\n";
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  EXPECT_EQ(get("X.KGR"), get("P.MGR"));
  EXPECT_EQ(get("X.KDT").size(), 26u);
  EXPECT_FALSE(fs::exists(path("X.MGR")));
}

TEST_F(StorageScript, ChoicesAndQuitQuestion) {
  // S with Picture selected and no full picture leaves Load marked; pAlette and Save
  // stay possible; N and Esc answer no.
  auto marks = [](bool picture, bool load) {
    return expect_region(194, 130, 204, 180, [=] {
      gfx::SetFillStyle(1);
      gfx::Bar(194, 130, 204, 180);
      gfx::SetColor(15);
      gfx::OutTextXY(194, picture ? 160 : 170, "\xFB");
      gfx::OutTextXY(194, load ? 130 : 140, "\xFB");
    });
  };
  std::string script = "key F\nkey S\n" + marks(true, true) + "key A\nkey S\n" +
                       marks(false, false) + "key P\n" + marks(true, true) +
                       "key Q\nkey N\nexpect-pixel 100 260 8\n"
                       "key Q\nkey Esc\nexpect-pixel 100 260 8\n"
                       "key Q\nexpect-pixel 100 260 4\nkey Y\n";
  ASSERT_EQ(run(script), 0) << messages;
}

}  // namespace
