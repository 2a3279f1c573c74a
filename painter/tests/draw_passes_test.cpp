// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Draw menu and its passes, run in this process on the script display: the script
// presses the menu's keys and, after a counted number of rows, the key that interrupts a
// pass; the test compares the screen with the reference counts and reads the state.
#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "painter/draw_menu.h"
#include "painter/formulas.h"
#include "painter/state.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

using painter_test::all_steps_ran;
using painter_test::script;

constexpr int kW = 640, kH = 350;

// Autosave writes into the current directory: each test runs in a fresh one.
class Passes : public test_support::TempFolderTest {
 protected:
  Passes() : TempFolderTest("koldar-draw-", true) {}
  void SetUp() override {
    TempFolderTest::SetUp();
    painter_test::fresh_painter();
    display::clear_keys();
  }
  void TearDown() override {
    display::clear_keys();
    TempFolderTest::TearDown();
  }

  // The colour of every pixel of rows first .. last as the reference computes them on a
  // grid that starts at row first; -1 where keep says the pixel is left alone.
  static std::vector<int> reference_rows(int first, int last) {
    const Grid g = pixel_grid(picture_window(), kW, kH, first);
    std::vector<int> colours;
    double y = g.y;
    for (int i = first; i <= last; ++i) {
      double x = g.x0;
      for (int j = 0; j < kW; ++j) {
        const int k = escape_count(x, y);
        colours.push_back(k < pic.depth ? colour_of(k) : 0);
        x = x + g.dx;
      }
      y = y - g.dy;
    }
    return colours;
  }
  static std::vector<int> screen_rows(int first, int last) {
    std::vector<int> colours;
    for (int i = first; i <= last; ++i)
      for (int j = 0; j < kW; ++j) colours.push_back(gfx::GetPixel(j, i));
    return colours;
  }
  static std::vector<uint8_t> strips() {
    std::vector<uint8_t> all;
    for (const auto& s : pic.strips) all.insert(all.end(), s.begin(), s.end());
    return all;
  }
  // The screen as the strips hold it.
  static std::vector<int> strips_rows(int first, int last) {
    formats::put_strips(pic.strips);
    return screen_rows(first, last);
  }
  static std::vector<uint8_t> file_bytes(const char* name) { return painter_test::read_bytes(name); }
  static bool any_in_cell(int x, int y, int colour) {
    for (int yy = y; yy < y + 8; ++yy)
      for (int xx = x; xx < x + 8; ++xx)
        if (gfx::GetPixel(xx, yy) == colour) return true;
    return false;
  }
  // Any white pixel in the 8 x 8 cell of the check mark of a choice.
  static bool mark_at(int choice) { return any_in_cell(318, 129 + 20 * choice, 15); }
};

TEST_F(Passes, DrawPaintsEveryPixelInTheColourOfItsCount) {
  pic.line = 5;
  script("key G\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(screen_rows(0, kH - 1), reference_rows(0, kH - 1));
  EXPECT_EQ(strips_rows(0, kH - 1), reference_rows(0, kH - 1));
  EXPECT_TRUE(pic.picture_in_memory);
  EXPECT_TRUE(pic.full_picture);
  EXPECT_EQ(pic.line, 0);
  // The screen keeps the picture; the palette is the menu's again.
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  for (int e = 0; e < 16; ++e) EXPECT_EQ(codes[e], pic.menu_palette.colors[e]) << e;
}

TEST_F(Passes, InterruptedDrawLeavesLineAndTheWhiteBottomRowThenRefineCompletesIt) {
  for (int formula : {1, 3}) {
    SCOPED_TRACE(formula);
    pic = PictureState{};
    pic.formula = static_cast<int16_t>(formula);
    for (auto& strip : pic.strips) strip.assign(formats::kPictureRecordBytes, 0);
    script("key G\nwait 100\nkey x\n");
    draw_menu();
    all_steps_ran();
    EXPECT_EQ(pic.line, 100);
    EXPECT_TRUE(pic.picture_in_memory);
    EXPECT_TRUE(pic.full_picture);
    EXPECT_EQ(strips_rows(0, 99), reference_rows(0, 99));
    EXPECT_EQ(strips_rows(100, 348), std::vector<int>(249 * kW, 0));
    EXPECT_EQ(strips_rows(349, 349), std::vector<int>(kW, 15));
    // The interrupting key stays in the keyboard buffer.
    EXPECT_EQ(display::keys_waiting(), 1u);
    display::clear_keys();

    // Refine starts at line, on a grid whose first row is formed as Down + span - line dy.
    script("key R\nkey G\nwait 1000\n");
    draw_menu();
    all_steps_ran();
    EXPECT_EQ(pic.draw_choice, 3);
    EXPECT_EQ(pic.line, 0);
    EXPECT_EQ(strips_rows(0, 99), reference_rows(0, 99));
    EXPECT_EQ(strips_rows(100, kH - 1), reference_rows(100, kH - 1));
  }
}

TEST_F(Passes, RefineAfterADeeperDepthComputesOnlyTheBlackPixels) {
  script("key G\n");
  draw_menu();
  const std::vector<int> shallow = screen_rows(0, kH - 1);
  pic.depth = 200;
  // Rows where nothing is painted look idle to the script: a wait carries it over them.
  script("key R\nkey G\nwait 1000\n");
  draw_menu();
  all_steps_ran();
  const std::vector<int> deep = reference_rows(0, kH - 1);
  const std::vector<int> got = strips_rows(0, kH - 1);
  int recomputed = 0;
  for (std::size_t p = 0; p < got.size(); ++p) {
    if (shallow[p] != 0) {
      ASSERT_EQ(got[p], shallow[p]) << "pixel " << p << " was not black";
    } else {
      ASSERT_EQ(got[p], deep[p]) << "pixel " << p;
      recomputed += deep[p] != 0;
    }
  }
  EXPECT_GT(recomputed, 1000);
  EXPECT_EQ(pic.line, 0);
}

TEST_F(Passes, KeyAfterTheLastRowLeavesLine350AndRefineThenComputesNothing) {
  script("key G\nwait 350\nkey x\n");
  draw_menu();
  EXPECT_EQ(pic.line, 350);
  display::clear_keys();
  const auto before = strips();
  script("key R\nkey G\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(pic.line, 0);
  EXPECT_EQ(strips(), before);
}

TEST_F(Passes, PreviewPaintsBlocksAndCannotBeRefined) {
  pic.line = 0;
  script("key P\nkey G\n");
  draw_menu();
  all_steps_ran();
  EXPECT_TRUE(pic.picture_in_memory);
  EXPECT_FALSE(pic.full_picture);
  EXPECT_EQ(pic.line, 0);
  strips_rows(0, 0);  // the screen as the strips hold it
  const Grid g = pixel_grid(picture_window(), 64, 35, 0);
  double y = g.y;
  int escaped = 0, black = 0;
  for (int i = 0; i < 35; ++i, y = y - g.dy) {
    double x = g.x0;
    for (int j = 0; j < 64; ++j, x = x + g.dx) {
      const int k = escape_count(x, y);
      const int want = k < pic.depth ? colour_of(k) : 0;
      (want ? escaped : black)++;
      for (int py = 10 * i; py < 10 * i + 10; ++py)
        for (int px = 10 * j; px < 10 * j + 10; ++px)
          ASSERT_EQ(gfx::GetPixel(px, py), want) << "block " << j << ", " << i;
    }
  }
  EXPECT_GT(escaped, 0);
  EXPECT_GT(black, 0);

  // R is ignored after a preview: the mark stays at Preview.
  gfx::InitGraph();
  script("key R\nkey E\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(pic.draw_choice, 1);
  EXPECT_TRUE(mark_at(1));
  EXPECT_FALSE(mark_at(3));
}

TEST_F(Passes, InterruptedPreviewKeepsLine) {
  pic.picture_in_memory = true;
  pic.full_picture = true;
  pic.line = 42;
  script("key P\nkey G\nwait 10\nkey x\n");
  draw_menu();
  EXPECT_EQ(pic.line, 42);
  EXPECT_FALSE(pic.full_picture);
  // Block rows 10 to 34 were not reached.
  for (int x = 0; x < kW; x += 10) ASSERT_EQ(gfx::GetPixel(x, 100), 0);
}

TEST_F(Passes, MenuChoicesEscapeAndTheStartingMark) {
  // Without a picture in memory the mark starts at Draw, whatever was chosen before.
  pic.draw_choice = 1;
  script("key Esc\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(pic.draw_choice, 2);
  EXPECT_TRUE(mark_at(2));
  EXPECT_FALSE(pic.picture_in_memory);

  // P moves the mark; Esc leaves without changing the choice.
  pic.picture_in_memory = true;
  pic.full_picture = true;
  pic.draw_choice = 3;
  gfx::InitGraph();
  script("key p\nkey Esc\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(pic.draw_choice, 1);
  EXPECT_TRUE(mark_at(1));
  EXPECT_FALSE(mark_at(3));
  EXPECT_TRUE(any_in_cell(296, 290, 14)) << "the yellow > beside the Draw icon";

  // A button held on the corner of Exit's frame leaves the menu too.
  script("pointer 386 188 left\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(pic.draw_choice, 1);
}

// Autosave runs after rows 35, 70, ... of a full pass; the autosave files hold the
// screen at that moment, which is also the screen when the key comes right after it.
TEST_F(Passes, AutosaveEveryThirtyFiveRows) {
  pic.autosave = true;
  script("key G\nwait 34\nkey x\n");
  draw_menu();
  EXPECT_FALSE(std::filesystem::exists("AUTOSAVE.MGR")) << "no autosave before row 35";
  display::clear_keys();

  script("key D\nkey G\nwait 35\nkey x\n");
  draw_menu();
  EXPECT_EQ(file_bytes("AUTOSAVE.MGR"), strips());
  EXPECT_TRUE(std::filesystem::exists("AUTOSAVE.MDT"));
  display::clear_keys();

  // A Refine from line 100 saves first after row 104.
  std::filesystem::remove("AUTOSAVE.MGR");
  pic.line = 100;
  script("key R\nkey G\nwait 4\nkey x\n");
  draw_menu();
  EXPECT_FALSE(std::filesystem::exists("AUTOSAVE.MGR"));
  display::clear_keys();
  pic.line = 100;
  script("key G\nwait 5\nkey x\n");
  draw_menu();
  EXPECT_EQ(file_bytes("AUTOSAVE.MGR"), strips());
  display::clear_keys();

  // The last autosave of a complete draw holds the finished picture; a preview never saves.
  script("key D\nkey G\n");
  draw_menu();
  EXPECT_EQ(file_bytes("AUTOSAVE.MGR"), strips());
  std::filesystem::remove("AUTOSAVE.MGR");
  script("key P\nkey G\n");
  draw_menu();
  all_steps_ran();
  EXPECT_FALSE(std::filesystem::exists("AUTOSAVE.MGR"));
}

}  // namespace
}  // namespace painter
