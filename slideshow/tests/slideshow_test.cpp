// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The slideshow over folders made here: the order of pictures and palettes, the page
// alternation, palette records applied whole (size byte, -1 entries), the name lists and
// the exit paths. The program runs under the script display with its virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/png.h"
#include "slideshow/slideshow.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class Folder : public test_support::TempFolderTest {
 protected:
  Folder() : TempFolderTest("slideshow_test_") {}

  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  // A palette record: the size byte and the codes of entries 0, 1, 2, ...; the rest 0.
  void palette(const std::string& name, uint8_t size, std::vector<int8_t> codes) {
    std::vector<uint8_t> bytes(formats::kPaletteBytes, 0);
    bytes[0] = size;
    for (std::size_t i = 0; i < codes.size(); ++i) bytes[1 + i] = uint8_t(codes[i]);
    write(name, bytes);
  }

  // A picture file whose every pixel has one colour or, with rows_only, whose strips
  // are blocks of a single row (the rest of the page keeps what it held).
  void picture(const std::string& name, int color, bool rows_only = false) {
    gfx::InitGraph();
    gfx::SetFillStyle(color);
    gfx::Bar(0, 0, 639, 349);
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 5; ++k) {
      std::vector<uint8_t> record(formats::kPictureRecordBytes, 0);
      gfx::GetImage(0, 70 * k, 639, rows_only ? 70 * k : 70 * k + 69, record);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    write(name, bytes);
  }

  struct Run {
    int status;
    std::string errors;
  };
  Run run(const std::string& script) {
    std::ofstream(path("script.txt")) << script;
    std::string command = "cd '" + dir + "' && '" BUILD_DIR "/slideshow' --script script.txt 2> errors.txt";
    int raw = std::system(command.c_str());
    std::ifstream in(path("errors.txt"));
    std::stringstream errors;
    errors << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, errors.str()};
  }

  uint32_t rgb_at(const std::string& png_file, int x, int y) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    EXPECT_EQ(png::read_rgb(path(png_file), w, h, rgb), "");
    if (rgb.size() < std::size_t(3 * (y * w + x + 1))) return 0xFFFFFFFF;
    const uint8_t* p = &rgb[3 * (y * w + x)];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// Two palettes, pictures of two formulas. The directory search gives names in byte
// order; the pass takes kind M before kind G whatever the names. The B pictures draw
// only rows 0, 70, ...: their row 1 shows what that page held before, which tells the
// pages apart: B1 comes on page 0 (still blank), B2 on page 1 over the picture shown
// two before it.
TEST_F(Folder, ShowsEveryPictureInEveryPaletteOnAlternatingPages) {
  palette("P1.PAL", 16, {0, 9, 18, 36});   // entries 1 blue, 2 green, 3 red
  palette("P2.PAL", 3, {-1, -1, 63, 45});  // only entries 0-2, and 0, 1 kept: 2 white
  picture("A.GGR", 2);
  picture("B.MGR", 1, true);
  picture("C.MGR", 3);
  write("C.MDT", std::vector<uint8_t>(26, 0));  // a parameter file is no picture
  write("D.KDT", std::vector<uint8_t>(26, 0));
  const Run r = run(R"(# P1: B.MGR (page 1), C.MGR (page 0), A.GGR (page 1)
expect-pixel 5 0 1
expect-pixel 5 1 0
wait 2
expect-pixel 5 1 3
screenshot c1.png
wait 2
expect-pixel 5 1 2
screenshot a1.png
wait 2
# P2: B.MGR (page 0, which holds C), C.MGR (page 1), A.GGR (page 0)
expect-pixel 5 0 1
expect-pixel 5 1 3
screenshot b2.png
wait 2
expect-pixel 5 1 3
screenshot c2.png
wait 2
expect-pixel 5 1 2
screenshot a2.png
wait 2
# the next pass starts again with P1 and B.MGR, on page 1 that holds C
expect-pixel 5 0 1
expect-pixel 5 1 3
key Space
)");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(rgb_at("c1.png", 5, 5), 0xFF0000u);
  EXPECT_EQ(rgb_at("a1.png", 5, 5), 0x00FF00u);
  EXPECT_EQ(rgb_at("b2.png", 5, 0), 0x0000FFu);  // entry 1: -1 kept P1's blue
  EXPECT_EQ(rgb_at("c2.png", 5, 5), 0xFF0000u);  // entry 3 lies beyond the size byte
  EXPECT_EQ(rgb_at("a2.png", 5, 5), 0xFFFFFFu);
}

// The program's own command line: help, version, a refused argument named first.
TEST_F(Folder, CommandLine) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;  // the first line of each
  } cases[] = {
      {"-h", 0, "Usage: slideshow [--script FILE]", ""},
      {"--version", 0, "slideshow " KOLDAR_VERSION, ""},
      {"--bogus", 2, "", "slideshow: unknown argument '--bogus'"},
  };
  for (const Case& c : cases) {
    std::string command = "cd '" + dir + "' && '" BUILD_DIR "/slideshow' " + c.args +
                          " >out.txt 2>errors.txt";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.args;
    std::ifstream out(path("out.txt")), err(path("errors.txt"));
    std::string out_line, err_line, next;
    std::getline(out, out_line);
    std::getline(err, err_line);
    EXPECT_EQ(out_line, c.out) << c.args;
    EXPECT_EQ(err_line, c.err) << c.args;
    if (c.status != 0) {
      EXPECT_TRUE(std::getline(err, next) && next.rfind("Usage: ", 0) == 0) << c.args;
    }
  }
}

TEST_F(Folder, ShortListedFileEndsWithItsCode) {
  struct Case {
    const char* report;
    std::size_t palette_bytes, picture_bytes;
  } cases[] = {
      {"I/O ERROR #100 READING P.PAL", 16, formats::kPictureFileBytes},
      {"I/O ERROR #100 READING X.ZGR", 17, formats::kPictureFileBytes - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    write("P.PAL", std::vector<uint8_t>(c.palette_bytes, 0));
    write("X.ZGR", std::vector<uint8_t>(c.picture_bytes, 0));
    const Run r = run("");
    EXPECT_EQ(r.status, 100);
    EXPECT_NE(r.errors.find(c.report), std::string::npos) << r.errors;
  }
}

// Nothing to show: a blank screen until a key, then status 0.
TEST_F(Folder, NoPalettesOrNoPicturesShowBlankUntilKey) {
  for (bool palettes : {false, true}) {
    SCOPED_TRACE(palettes ? "palettes, no pictures" : "pictures, no palettes");
    if (palettes) {
      fs::remove(path("X.MGR"));
      palette("P.PAL", 16, {0, 63, 63, 63, 63, 63});
    } else {
      picture("X.MGR", 5);
    }
    const Run r = run("expect-pixel 5 5 0\nwait 3\nexpect-pixel 5 5 0\nkey Space\n");
    EXPECT_EQ(r.status, 0) << r.errors;
  }
}

// Lists are built at start-up: a listed file removed before its turn ends the show with
// code 2, in text mode, with a report that names the file.
TEST_F(Folder, ListedFileRemovedLaterEndsWithCode2) {
  palette("P.PAL", 16, {});
  picture("A.MGR", 4);
  picture("B.MGR", 4);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  slideshow::Lists lists = slideshow::build_name_lists();
  fs::remove("B.MGR");
  display::Script script;
  std::string error;
  ASSERT_TRUE(display::parse_script("wait 2\n", script, error)) << error;
  display::start_script(script, "slideshow");
  formats::Strips buffers;
  testing::internal::CaptureStderr();
  const int status = slideshow::show(lists, buffers);
  const std::string errors = testing::internal::GetCapturedStderr();
  fs::current_path(here);
  EXPECT_EQ(status, 2);
  EXPECT_NE(errors.find("I/O ERROR #2 READING B.MGR"), std::string::npos) << errors;
}

TEST_F(Folder, NameListsHoldTheFirst25OfEachKindInSearchOrder) {
  for (int i = 0; i < 30; ++i) write("P" + std::to_string(100 + i) + ".GGR", {});
  write("Q.PAL", {});
  write("LOWER.mgr", {});
  fs::create_directory(path("DIR.MGR"));
  write(".HIDDEN.MGR", {});
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  const slideshow::Lists lists = slideshow::build_name_lists();
  fs::current_path(here);
  EXPECT_EQ(lists[0], std::vector<std::string>{"Q"});
  EXPECT_EQ(lists[1], std::vector<std::string>{"LOWER"});
  EXPECT_TRUE(lists[2].empty());
  ASSERT_EQ(lists[3].size(), 25u);
  EXPECT_EQ(lists[3].front(), "P100");
  EXPECT_EQ(lists[3].back(), "P124");
  EXPECT_TRUE(lists[4].empty());
}

}  // namespace
