// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// koldar --export and --render against the painter itself: a picture drawn and saved in a
// script run, exported and rendered again, must match the painter's own screenshots; and
// the exported file's shape, colours and failures.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "platform/graphics.h"
#include "platform/png.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Png {
  int width = 0, height = 0;
  Bytes rgb;
  uint32_t at(int x, int y) const {
    const std::size_t i = (std::size_t(y) * width + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

class Export : public test_support::TempFolderTest {
 protected:
  Export() : TempFolderTest("koldar-export-") {}

  int koldar(const std::vector<std::string>& args, painter_test::RunLimits limits = {}) {
    return painter_test::run_koldar_with(dir, args, messages, limits);
  }
  int script(const std::string& text) { return painter_test::run_koldar(dir, text, messages); }
  Png png(const std::string& name) const {
    Png p;
    const std::string problem = png::read_rgb(path(name), p.width, p.height, p.rgb);
    EXPECT_EQ(problem, "") << name;
    return p;
  }
  // The folder's files besides the runs' own script and messages.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string n = e.path().filename();
      if (n != "stderr.txt" && n != "script.txt") names.insert(n);
    }
    return names;
  }

  std::string messages;
};

// A picture whose every row differs from its neighbours, with every palette entry, as the
// strips of a picture file.
formats::Strips pattern_strips() {
  gfx::InitGraph();
  for (int y = 0; y < 350; ++y)
    for (int x = 0; x < 640; ++x) gfx::PutPixel(x, y, (x / 40 + y) % 16);
  formats::Strips s;
  for (int k = 0; k < 5; ++k) {
    s[k].assign(22500, 0);
    gfx::GetImage(0, 70 * k, 639, 70 * k + 69, s[k]);
  }
  return s;
}

void write_pattern(const std::string& name) {
  formats::Strips s = pattern_strips();
  Bytes bytes;
  for (const auto& strip : s) bytes.insert(bytes.end(), strip.begin(), strip.end());
  painter_test::write_bytes(name, bytes);
}

constexpr uint8_t kDefaultCodes[16] = {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};

// A picture drawn by the painter in a script run, shown on its screen and saved: the
// export of the picture file and the 640 x 350 render of the parameter file give the
// painter's screenshots pixel for pixel.
struct Drawn {
  const char* what;
  const char* setup;  // keys in the setup screen
  const char* base;   // the saved files
};

// The name field of the file dialog starts with the first name of the list.
constexpr const char* kClearName =
    "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
    "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n";

TEST_F(Export, PictureDrawnBySavedPainterExportsAndRendersAsItsScreenshots) {
  const Drawn cases[] = {
      {"Mandelbrot, start-up window", "", "START.M"},
      {"Mandelbrot, zoomed, depth 250",
       "key L\ntype 0.6521\nkey Enter\nkey U\ntype 0.1203\nkey Enter\n"
       "key R\ntype 0.95\nkey Enter\nkey D\ntype -0.1165\nkey Enter\n"
       "key T\ntype 250\nkey Enter\n",
       "DEEP.M"},
      {"Zumo, depth 50", "key Z\nkey T\ntype 50\nkey Enter\n", "ZUMO.Z"},
      {"Karven, depth 20", "key K\nkey T\ntype 20\nkey Enter\n", "KARV.K"},
  };
  for (const Drawn& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base(c.base, std::string_view(c.base).find('.'));
    const char letter = std::string_view(c.base).back();
    const std::string text = std::string("key T\n") + c.setup + "key E\n" +
                             "key D\nkey G\nwait 350\nscreenshot drawn.png\nwait 2\n"
                             "key S\nkey S\nscreenshot shown.png\nkey x\nkey E\n"
                             "key F\nkey P\nkey S\nkey G\nkey Enter\n" + kClearName + "type " + base +
                             "\nkey Enter\nkey O\nkey Q\nkey Y\n";
    ASSERT_EQ(script(text), 0) << messages;
    const std::string picture = base + "." + letter + "GR", parameters = base + "." + letter + "DT";
    ASSERT_EQ(koldar({"--export", picture, "exported.png"}), 0) << messages;
    ASSERT_EQ(koldar({"--render", parameters, "--size", "640x350", "rendered.png"}), 0) << messages;
    ASSERT_EQ(koldar({"--render", parameters, "default.png"}), 0) << messages;
    const Png drawn = png("drawn.png");
    ASSERT_EQ(drawn.width, 640);
    ASSERT_EQ(drawn.height, 350);
    EXPECT_TRUE(png("shown.png").rgb == drawn.rgb);
    for (const char* name : {"exported.png", "rendered.png", "default.png"}) {
      const Png p = png(name);
      EXPECT_EQ(p.width, 640) << name;
      EXPECT_EQ(p.height, 350) << name;
      EXPECT_TRUE(p.rgb == drawn.rgb) << name << " differs from the painter's screenshot";
    }
  }
}

// --aspect: 480 rows, each a copy of the screen row under its middle, so that every
// screen row appears, once or twice, in order.
TEST_F(Export, AspectRepeatsTheRowsEvenly) {
  write_pattern(path("P.KGR"));
  ASSERT_EQ(koldar({"--export", "P.KGR", "flat.png"}), 0) << messages;
  ASSERT_EQ(koldar({"--export", "--aspect", "P.KGR", "tall.png"}), 0) << messages;
  const Png flat = png("flat.png"), tall = png("tall.png");
  ASSERT_EQ(flat.width, 640);
  ASSERT_EQ(flat.height, 350);
  ASSERT_EQ(tall.width, 640);
  ASSERT_EQ(tall.height, 480);
  std::vector<int> shown(350, 0);
  const std::size_t row_bytes = 640 * 3;
  for (int r = 0; r < 480; ++r) {
    const int source = (2 * r + 1) * 350 / 960;
    ++shown[source];
    EXPECT_TRUE(std::equal(tall.rgb.begin() + r * row_bytes, tall.rgb.begin() + (r + 1) * row_bytes,
                           flat.rgb.begin() + source * row_bytes))
        << "row " << r;
  }
  for (int y = 0; y < 350; ++y) EXPECT_TRUE(shown[y] == 1 || shown[y] == 2) << "screen row " << y;
  // The pattern's pixels in the default palette.
  for (int y = 0; y < 350; y += 7)
    for (int x = 0; x < 640; x += 13)
      ASSERT_EQ(flat.at(x, y), gfx::EgaToRgb(kDefaultCodes[(x / 40 + y) % 16])) << x << "," << y;
}

// The colours of a palette file as a drawing pass applies it: all 16 entries whatever the
// size byte, a negative code keeping the start-up colour of its entry, a code above 63
// counting with its six colour bits.
TEST_F(Export, PaletteFileGivesTheColours) {
  write_pattern(path("P.MGR"));
  const Bytes palette = {3, 63, 1, 2, 4, 8, 16, 32, 7, 56, 0, 0xFF, 0x80, 100, 62, 36, 9};
  painter_test::write_bytes(path("X.PAL"), palette);
  ASSERT_EQ(koldar({"--export", "P.MGR", "--palette", "X.PAL", "p.png"}), 0) << messages;
  const uint8_t start_up[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  const Png p = png("p.png");
  for (int entry = 0; entry < 16; ++entry) {
    const int8_t code = int8_t(palette[1 + entry]);
    const int shown = code < 0 ? start_up[entry] : code & 63;
    // Row `entry` of the pattern starts with that entry.
    EXPECT_EQ(p.at(0, entry), gfx::EgaToRgb(shown)) << "entry " << entry;
  }
}

struct Failure {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* message;
};

// Every failure names its cause, ends with its status and leaves the folder as it was:
// no output under the final name, no temporary file, an existing output untouched.
TEST_F(Export, FailuresLeaveNothingBehind) {
  write_pattern(path("P.MGR"));
  Bytes short_picture = painter_test::read_bytes(path("P.MGR"));
  short_picture.resize(60000);
  painter_test::write_bytes(path("SHORT.ZGR"), short_picture);
  painter_test::write_bytes(path("SHORT.PAL"), {16, 1, 2});
  painter_test::write_bytes(path("SHORT.MDT"), Bytes(25, 0x80));
  painter_test::write_bytes(path("old.png"), {'o', 'l', 'd'});
  painter_test::write_bytes(path("ro.png"), {'r', 'o'});
  ::chmod(path("ro.png").c_str(), 0444);
  fs::create_directory(path("folder.png"));
  fs::create_symlink("old.png", path("link.png"));
  ::mkfifo(path("fifo.png").c_str(), 0644);
  const Failure cases[] = {
      {"missing picture", {"--export", "NONE.MGR", "a.png"}, 2,
       "KOLDAR: I/O ERROR #2 READING NONE.MGR (FILE NOT FOUND)"},
      {"short picture", {"--export", "SHORT.ZGR", "a.png"}, 100,
       "KOLDAR: I/O ERROR #100 READING SHORT.ZGR (FILE TOO SHORT)"},
      {"picture in a missing folder", {"--export", "no/P.MGR", "a.png"}, 3,
       "KOLDAR: I/O ERROR #3 READING no/P.MGR (PATH NOT FOUND)"},
      {"missing palette", {"--export", "P.MGR", "--palette", "NONE.PAL", "a.png"}, 2,
       "KOLDAR: I/O ERROR #2 READING NONE.PAL (FILE NOT FOUND)"},
      {"short palette", {"--export", "P.MGR", "--palette", "SHORT.PAL", "a.png"}, 100,
       "KOLDAR: I/O ERROR #100 READING SHORT.PAL (FILE TOO SHORT)"},
      {"missing parameters", {"--render", "NONE.GDT", "a.png"}, 2,
       "KOLDAR: I/O ERROR #2 READING NONE.GDT (FILE NOT FOUND)"},
      {"short parameters", {"--render", "SHORT.MDT", "a.png"}, 100,
       "KOLDAR: I/O ERROR #100 READING SHORT.MDT (FILE TOO SHORT)"},
      {"output in a missing folder", {"--export", "P.MGR", "no/a.png"}, 3,
       "KOLDAR: I/O ERROR #3 WRITING no/a.png (PATH NOT FOUND)"},
      {"output a folder", {"--export", "P.MGR", "folder.png"}, 5,
       "KOLDAR: I/O ERROR #5 WRITING folder.png (ACCESS DENIED)"},
      {"output a link", {"--export", "P.MGR", "link.png"}, 5,
       "KOLDAR: I/O ERROR #5 WRITING link.png (ACCESS DENIED)"},
      {"output a FIFO", {"--export", "P.MGR", "fifo.png"}, 5,
       "KOLDAR: I/O ERROR #5 WRITING fifo.png (ACCESS DENIED)"},
      {"output read-only", {"--export", "P.MGR", "ro.png"}, 5,
       "KOLDAR: I/O ERROR #5 WRITING ro.png (ACCESS DENIED)"},
      {"picture of another kind", {"--export", "P.MDT", "a.png"}, 2,
       "koldar: P.MDT is not a picture file (.MGR, .KGR, .GGR or .ZGR)"},
      {"parameters of another kind", {"--render", "P.MGR", "a.png"}, 2,
       "koldar: P.MGR is not a parameter file (.MDT, .KDT, .GDT or .ZDT)"},
      {"output not a PNG name", {"--export", "P.MGR", "P.KGR"}, 2,
       "koldar: P.KGR is not the name of a PNG file (NAME.png)"},
      {"no output", {"--export", "P.MGR"}, 2,
       "koldar: --export needs a picture file and the name of the PNG file to write"},
      {"three files", {"--render", "A.MDT", "b.png", "c.png"}, 2,
       "koldar: --render needs a parameter file and the name of the PNG file to write"},
      {"unknown option", {"--export", "P.MGR", "--size", "9x9", "a.png"}, 2,
       "koldar: unknown argument '--size' for --export"},
      {"option without its value", {"--export", "P.MGR", "a.png", "--palette"}, 2,
       "koldar: --palette needs a palette file"},
  };
  const std::set<std::string> before = files();
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(koldar(c.args), c.status);
    EXPECT_EQ(messages.substr(0, messages.find('\n')), c.message);
    EXPECT_EQ(files(), before);
  }
  EXPECT_EQ(painter_test::read_bytes(path("old.png")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(painter_test::read_bytes(path("ro.png")), (Bytes{'r', 'o'}));
  EXPECT_TRUE(fs::is_symlink(path("link.png")));
  EXPECT_TRUE(fs::is_fifo(path("fifo.png")));
}

// A disk that fills up while the file is written: error 101, and the file that was there
// under that name stays as it was.
TEST_F(Export, FullDiskKeepsTheOldFile) {
  write_pattern(path("P.MGR"));
  painter_test::write_bytes(path("old.png"), {'o', 'l', 'd'});
  const std::set<std::string> before = files();
  EXPECT_EQ(koldar({"--export", "P.MGR", "old.png"}, {.file_bytes = 300}), 101);
  EXPECT_EQ(messages, "KOLDAR: I/O ERROR #101 WRITING old.png (DISK FULL)\n");
  EXPECT_EQ(files(), before);
  EXPECT_EQ(painter_test::read_bytes(path("old.png")), (Bytes{'o', 'l', 'd'}));
  // Without the limit the same command replaces it.
  EXPECT_EQ(koldar({"--export", "P.MGR", "old.png"}), 0) << messages;
  EXPECT_EQ(png("old.png").height, 350);
}

}  // namespace
