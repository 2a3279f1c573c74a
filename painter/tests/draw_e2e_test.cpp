// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter run through scripts: Draw, an interrupted Draw continued by Refine, Preview
// and autosave, checked on the screen while the picture is on view (right at the poll
// after a counted row) against the colours of the reference counts.
#include <gtest/gtest.h>


#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "painter/formulas.h"
#include "painter/state.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

namespace fs = std::filesystem;

constexpr const char* kQuit = "key F\nkey Q\nkey Y\n";

class DrawScript : public test_support::TempFolderTest {
 protected:
  DrawScript() : TempFolderTest("koldar-draw-e2e-") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    pic = PictureState{};  // the start-up window, depth 32, formula 1
  }

  // Runs build/koldar on the script in the test's folder; the exit status.
  int run(const std::string& script) { return painter_test::run_koldar(dir, script, messages_); }

  // expect-pixel steps for sample pixels of rows first .. last, coloured as the reference
  // computes them on the grid of a pass that starts at row grid_first.
  static std::string expect_rows(int grid_first, int first, int last) {
    const Grid g = pixel_grid(picture_window(), 640, 350, grid_first);
    std::ostringstream steps;
    double y = g.y;
    for (int i = grid_first; i <= last; ++i, y = y - g.dy) {
      if (i < first || (i % 7 != 0 && i != last)) continue;
      double x = g.x0;
      for (int j = 0; j < 640; ++j, x = x + g.dx) {
        if (j % 29 != i % 29 && j != 639) continue;
        const int k = escape_count(x, y);
        steps << "expect-pixel " << j << ' ' << i << ' ' << (k < pic.depth ? colour_of(k) : 0)
              << '\n';
      }
    }
    return steps.str();
  }

  std::string messages_;
};

// A palette whose codes are all negative leaves the colours on view as they are, so
// neither the start nor the end of the pass changes a colour on screen. The main menu's
// look for a key left over from the pass is then no wait for input: every later step
// still runs, each at its own place.
TEST_F(DrawScript, PassInAPaletteThatChangesNoColourTakesEveryStepOnce) {
  for (const uint8_t size : {uint8_t(0xFF), uint8_t(16)}) {
    std::vector<uint8_t> palette(17, 0xFF);
    palette[0] = size;
    painter_test::write_bytes(path("NEG.PAL"), palette);
    const std::string script =
        "key F\nkey A\nkey L\nkey G\nkey O\nkey E\n"  // load NEG, back to the main menu
        "key D\nkey G\n"                                 // a full pass
        "expect-pixel 239 210 2\n"                        // the main menu: a picture in memory
        "key D\nkey E\n"                                 // the Draw menu and back
        "expect-pixel 239 210 2\n" +
        std::string(kQuit);
    EXPECT_EQ(run(script), 0) << int(size) << ": " << messages_;
  }
}

TEST_F(DrawScript, CompleteDrawShowsTheReferenceColours) {
  const std::string script = "key D\nkey G\nwait 350\n" + expect_rows(0, 0, 349) +
                             "wait 2\n" + kQuit;
  EXPECT_EQ(run(script), 0) << messages_;
}

TEST_F(DrawScript, InterruptedDrawThenRefine) {
  std::string script = "key D\nkey G\nwait 100\n";
  // After row 99: rows 100 to 348 black, the white bottom line.
  script += expect_rows(0, 0, 99);
  for (int x : {0, 320, 639})
    script += "expect-pixel " + std::to_string(x) + " 100 0\nexpect-pixel " + std::to_string(x) +
              " 348 0\nexpect-pixel " + std::to_string(x) + " 349 15\n";
  script += "key x\n";
  // Refine continues at row 100: the check mark moves to Refine, Go.
  script += "key D\nkey R\nkey G\nwait 250\n";
  script += expect_rows(0, 0, 99) + expect_rows(100, 100, 349);
  script += "wait 2\n";
  script += kQuit;
  EXPECT_EQ(run(script), 0) << messages_;
}

TEST_F(DrawScript, PreviewBlocks) {
  std::ostringstream script;
  script << "key D\nkey P\nkey G\nwait 35\n";
  const Grid g = pixel_grid(picture_window(), 64, 35, 0);
  double y = g.y;
  for (int i = 0; i < 35; ++i, y = y - g.dy) {
    double x = g.x0;
    for (int j = 0; j < 64; ++j, x = x + g.dx) {
      if ((i * 64 + j) % 13 != 0 && !(i == 34 && j == 63)) continue;
      const int k = escape_count(x, y);
      const int c = k < pic.depth ? colour_of(k) : 0;
      script << "expect-pixel " << 10 * j << ' ' << 10 * i << ' ' << c << '\n'
             << "expect-pixel " << 10 * j + 9 << ' ' << 10 * i + 9 << ' ' << c << '\n';
    }
  }
  script << "wait 2\n" << kQuit;
  EXPECT_EQ(run(script.str()), 0) << messages_;
}

TEST_F(DrawScript, AutosaveWritesAfterRow35) {
  // seTup: AUTOSAVE On, Exit; then a draw stopped after row 34 (no autosave yet) and one
  // stopped after row 35.
  const std::string first = "key T\nkey O\nkey E\nkey D\nkey G\nwait 34\nkey x\n" +
                            std::string(kQuit);
  EXPECT_EQ(run(first), 0) << messages_;
  EXPECT_FALSE(fs::exists(path("AUTOSAVE.MGR")));
  const std::string second = "key T\nkey O\nkey E\nkey D\nkey G\nwait 35\nkey x\n" +
                             std::string(kQuit);
  EXPECT_EQ(run(second), 0) << messages_;
  ASSERT_TRUE(fs::exists(path("AUTOSAVE.MGR")));
  EXPECT_EQ(fs::file_size(path("AUTOSAVE.MGR")), 5u * 22500);
  EXPECT_EQ(fs::file_size(path("AUTOSAVE.MDT")), 26u);
}

// The program ends in the middle of a deep pass, its workers still counting rows (a check
// of the script fails): it stops at once with the script's status, and nothing the
// workers touch is taken down under them.
TEST_F(DrawScript, EndInTheMiddleOfADeepPass) {
  const std::string script =
      "key T\nkey T\ntype 32767\nkey Enter\nkey E\nkey D\nkey G\nwait 3\n"
      "expect-pixel 0 349 3\n";  // the bottom row still shows the mark in entry 15
  EXPECT_EQ(run(script), 2) << messages_;
  EXPECT_NE(messages_.find("expect-pixel 0 349: expected entry 3, found entry 15"), std::string::npos)
      << messages_;
}

}  // namespace
}  // namespace painter
