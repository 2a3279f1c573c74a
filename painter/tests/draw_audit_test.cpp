// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The drawing passes and the zoom checked against the colours on view while they run: a
// screenshot taken during a pass shows the palette in force, which the state after the
// menu has ended no longer does.
#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "painter/draw_menu.h"
#include "painter/state.h"
#include "painter/zoom.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/png.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

using painter_test::all_steps_ran;
using painter_test::script;

class OnView : public test_support::TempFolderTest {
 protected:
  OnView() : TempFolderTest("koldar-audit-") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    painter_test::fresh_painter();
    display::clear_keys();
  }
  void TearDown() override {
    display::clear_keys();
    TempFolderTest::TearDown();
  }

  std::string shot(const std::string& name) const { return path(name); }
  // The colour (0xRRGGBB) of a pixel of a screenshot.
  static uint32_t colour_at(const std::string& file, int x, int y) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    EXPECT_EQ(png::read_rgb(file, w, h, rgb), "");
    if (w != gfx::kWidth || h != gfx::kHeight) return 0xFFFFFFFF;
    const std::size_t p = (static_cast<std::size_t>(y) * w + x) * 3;
    return uint32_t{rgb[p]} << 16 | uint32_t{rgb[p + 1]} << 8 | rgb[p + 2];
  }
};


// Each pass restarts the graphics mode, takes the interface's size byte into the current
// palette and shows the picture in it: Draw with all 16 entries, Refine with entry 0 left
// at the interface's black.
TEST_F(OnView, PassesShowTheCurrentPalette) {
  pic.current_palette.size = 4;  // only the first four entries would be applied
  pic.current_palette.colors[0] = 1;
  pic.current_palette.colors[15] = 4;
  script("key G\nwait 5\nscreenshot " + shot("draw.png") + "\nkey x\n");
  draw_menu();
  all_steps_ran();
  ASSERT_EQ(pic.line, 5);
  EXPECT_EQ(pic.current_palette.size, 16);
  EXPECT_EQ(colour_at(shot("draw.png"), 320, 200), gfx::EgaToRgb(1));  // not yet painted
  EXPECT_EQ(colour_at(shot("draw.png"), 320, 349), gfx::EgaToRgb(4));  // the white line
  display::clear_keys();

  pic.current_palette.size = 4;
  script("key R\nkey G\nwait 1\nscreenshot " + shot("refine.png") + "\nkey x\n");
  draw_menu();
  all_steps_ran();
  EXPECT_EQ(pic.line, 6);
  EXPECT_EQ(pic.current_palette.size, 16);
  EXPECT_EQ(colour_at(shot("refine.png"), 320, 200), gfx::EgaToRgb(0));
  EXPECT_EQ(colour_at(shot("refine.png"), 320, 349), gfx::EgaToRgb(0));  // blackened
}

TEST_F(OnView, ZoomShowsThePictureInTheCurrentPalette) {
  pic.current_palette.size = 4;
  pic.current_palette.colors[0] = 1;
  pic.current_palette.colors[15] = 4;
  script("screenshot " + shot("zoom.png") + "\nkey Q\n");
  zoom();
  all_steps_ran();
  EXPECT_EQ(pic.current_palette.size, 16);
  EXPECT_EQ(colour_at(shot("zoom.png"), 10, 10), gfx::EgaToRgb(1));
  EXPECT_EQ(colour_at(shot("zoom.png"), 300, 157), gfx::EgaToRgb(4));  // the rectangle
}

}  // namespace
}  // namespace painter
