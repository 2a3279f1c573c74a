// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Save, load and autosave on the picture state, without the dialogs.

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/autosave.h"
#include "painter/save_load.h"
#include "painter/state.h"
#include "platform/graphics.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace fs = std::filesystem;
using painter::pic;

namespace {

// Runs in its folder, where the painter's files are read and written.
class StorageFiles : public test_support::TempFolderTest {
 protected:
  StorageFiles() : TempFolderTest("storage_files_", true) {}
  // All tests work on the one global pic, so it is reset before each of them; otherwise flags and
  // error codes left by one test would decide the next.
  void SetUp() override {
    TempFolderTest::SetUp();
    pic = painter::PictureState{};
    // Strip k is filled with the byte k, so strips written or read back in the wrong order show up
    // in the comparison after a load.
    for (int k = 0; k < 5; ++k) pic.strips[k].assign(formats::kPictureRecordBytes, uint8_t(k));
  }
  static std::vector<uint8_t> get(const std::string& name) { return painter_test::read_bytes(name); }
  static void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    painter_test::write_bytes(name, bytes);
  }
};

// A round trip through both files. The letter in pic chooses the extensions: G gives NAME.GGR for
// the five strips of 22500 bytes (112500 in all) and NAME.GDT for the window and depth.
TEST_F(StorageFiles, SaveAndLoadPictureUnderTheCurrentLetter) {
  pic.type_letter = 'G';
  pic.left = -2;
  pic.depth = 500;
  ASSERT_EQ(painter::save_picture_files("NAME"), 0);
  EXPECT_EQ(get("NAME.GGR").size(), 112500u);
  std::vector<uint8_t> par = get("NAME.GDT");
  // Four window values of 6 bytes each fill bytes 0 to 23, and the depth follows as two bytes, low
  // byte first: 500 is 0xF4, 0x01.
  ASSERT_EQ(par.size(), 26u);
  EXPECT_EQ(par[24] | (par[25] << 8), 500);

  // A fresh state makes sure that what is checked below came from the files. The letter has to be
  // set again before the load because it selects the files, while resize and line get values that
  // a successful load must clear. The lower-case name must still find the upper-case files.
  pic = painter::PictureState{};
  pic.type_letter = 'G';
  pic.resize = true;
  pic.line = 77;
  ASSERT_EQ(painter::load_picture_files("name"), 0);
  EXPECT_EQ(pic.io_error, 0);
  EXPECT_EQ(pic.left, -2);
  EXPECT_EQ(pic.depth, 500);
  EXPECT_TRUE(pic.picture_in_memory);
  EXPECT_TRUE(pic.full_picture);
  EXPECT_FALSE(pic.resize);
  EXPECT_EQ(pic.line, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(pic.strips[k], std::vector<uint8_t>(22500, uint8_t(k)));
}

// The two files fail independently: an unusable picture file still lets the window and depth in,
// while an unusable parameter file leaves them at their start values. In both cases the call
// reports the code and the progress fields stay untouched.
TEST_F(StorageFiles, FailedLoadKeepsTheState) {
  struct Case {
    const char* what;
    std::size_t picture_bytes, parameter_bytes;  // 0: no file
    int code;
    bool window_taken;
  } cases[] = {
      {"missing picture file", 0, 26, 103, true},
      {"short picture file", 30000, 26, 100, true},
      {"short parameter file", 112500, 10, 100, false},
      {"missing parameter file", 112500, 0, 103, false},
  };
  // These values differ from the start-up ones (left -0.7, depth 32), so the checks can tell which
  // window is in force.
  formats::Parameters other{-1.5, -1, 0.5, 1, 99};
  auto par = formats::encode_parameters(other);
  for (const Case& c : cases) {
    // Files of the previous case must go first, or they would stand in for the ones this case
    // wants missing.
    fs::remove("L.MGR");
    fs::remove("L.MDT");
    if (c.picture_bytes) put("L.MGR", std::vector<uint8_t>(c.picture_bytes, 0xAB));
    // Ten bytes hold one complete 6-byte value, yet left must not change: the window is taken
    // whole or not at all.
    if (c.parameter_bytes) put("L.MDT", std::vector<uint8_t>(par.begin(), par.begin() + long(c.parameter_bytes)));
    pic = painter::PictureState{};
    for (auto& s : pic.strips) s.assign(22500, 0);
    pic.line = 40;
    pic.resize = true;
    EXPECT_EQ(painter::load_picture_files("L"), c.code) << c.what;
    EXPECT_EQ(pic.io_error, c.code) << c.what;
    // Neither flag may be set, even though the strips can already be partly overwritten.
    EXPECT_FALSE(pic.picture_in_memory) << c.what;
    EXPECT_FALSE(pic.full_picture) << c.what;
    EXPECT_EQ(pic.line, 40) << c.what;
    EXPECT_TRUE(pic.resize) << c.what;
    // Exact comparison works because -1.5 is a short binary fraction that the 6-byte real holds
    // without rounding.
    EXPECT_EQ(pic.left, c.window_taken ? -1.5 : -0.7) << c.what;
    EXPECT_EQ(pic.depth, c.window_taken ? 99 : 32) << c.what;
    // Strips read before the failure hold the new data.
    if (c.picture_bytes >= 22500) {
      EXPECT_EQ(pic.strips[0][0], 0xAB) << c.what;
    }
    // 30000 bytes fill strip 0 (22500) and the first 7500 of strip 1, so index 7499 is the last
    // new byte and 7500 still holds the old zero.
    if (c.picture_bytes == 30000) {
      EXPECT_EQ(pic.strips[1][7499], 0xAB);
      EXPECT_EQ(pic.strips[1][7500], 0);
    }
  }
}

TEST_F(StorageFiles, PaletteSaveAndLoad) {
  pic.current_palette = {16, {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29}};
  ASSERT_EQ(painter::save_palette_file("DEF"), 0);
  EXPECT_EQ(get("DEF.PAL"), (std::vector<uint8_t>{16, 0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59,
                                                  31, 43, 15, 13, 29}));
  // Size byte 5 promises more colours than the two that follow. Unlike the window, a palette is
  // taken as far as it goes: the size and entries 0 and 1 change, and entry 2 keeps 17 from the
  // palette before.
  put("SHORT.PAL", {5, 63, 62});
  EXPECT_EQ(painter::load_palette_file("SHORT"), 100);
  EXPECT_EQ(pic.io_error, 100);
  EXPECT_EQ(pic.current_palette.size, 5);
  EXPECT_EQ(pic.current_palette.colors[0], 63);
  EXPECT_EQ(pic.current_palette.colors[1], 62);
  EXPECT_EQ(pic.current_palette.colors[2], 17);
  EXPECT_EQ(painter::load_palette_file("DEF"), 0);
  EXPECT_EQ(pic.current_palette.size, 16);
  EXPECT_EQ(painter::load_palette_file("NONE"), 103);
}

TEST_F(StorageFiles, AutosaveCopiesTheScreenAndKeepsItsOwnCode) {
  gfx::InitGraph();
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) gfx::PutPixel(x, y, (x / 10 + y) % 16);
  pic.type_letter = 'Z';
  // A marker value: autosave reports through autosave_error alone, so an error code waiting in
  // io_error has to survive both the good and the failing run.
  pic.io_error = 42;
  painter::autosave();
  EXPECT_EQ(pic.autosave_error, 0);
  EXPECT_EQ(pic.io_error, 42);
  std::vector<uint8_t> file = get("AUTOSAVE.ZGR");
  ASSERT_EQ(file.size(), 112500u);
  for (int k = 0; k < 5; ++k) {
    std::vector<uint8_t> block(gfx::ImageSize(0, 70 * k, 639, 70 * k + 69));
    gfx::GetImage(0, 70 * k, 639, 70 * k + 69, block);
    // 70 rows of 640 pixels at four bits each take 70 x 320 = 22400 bytes, plus a 4-byte header.
    // Records in the file are 22500 bytes apart, so the comparison covers only the image part and
    // leaves out the last 96 bytes of each.
    ASSERT_EQ(block.size(), 22404u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + 22500 * k)) << k;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), pic.strips[k].begin())) << k;
  }
  EXPECT_EQ(get("AUTOSAVE.ZDT").size(), 26u);

  // A picture file that cannot be created: the code of the last failing step (the close
  // of the file that did not open), and the parameter file is still written.
  fs::remove("AUTOSAVE.ZGR");
  // Removed so that finding it again below proves the failing run wrote it.
  fs::remove("AUTOSAVE.ZDT");
  // A directory under the picture's name keeps the file from being created, whatever the user's
  // rights.
  fs::create_directory("AUTOSAVE.ZGR");
  painter::autosave();
  EXPECT_EQ(pic.autosave_error, 103);
  EXPECT_EQ(pic.io_error, 42);
  EXPECT_EQ(get("AUTOSAVE.ZDT").size(), 26u);
}

// Codes are padded on the left with spaces to three characters, so 5 takes the same room as 103.
TEST(StorageTexts, CodesInThreePlaces) {
  EXPECT_EQ(painter::io_error_text(103), "I/O ERROR #103 DETECTED");
  EXPECT_EQ(painter::io_error_text(5), "I/O ERROR #  5 DETECTED");
  EXPECT_EQ(painter::autosave_error_text(5), "ERROR #  5");
  EXPECT_EQ(painter::autosave_error_text(101), "ERROR #101");
}

}  // namespace
