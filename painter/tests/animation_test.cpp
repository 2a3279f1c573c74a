// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's animated pictures: koldar --cycle (the Show menu's colour animation as a
// GIF) and koldar --zoom (a flight between two windows as a GIF or a folder of PNG frames),
// read back through giflib and libpng and compared with the Show screen and --render.
#include <gif_lib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/show_menu.h"
#include "painter/state.h"
#include "painter/zoom_flight.h"
#include "platform/graphics.h"
#include "platform/png.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

namespace fs = std::filesystem;

using Rgb = std::vector<uint32_t>;  // 0xRRGGBB a pixel, row after row

struct Gif {
  int width = 0, height = 0;
  int loops = -1;  // -1: no loop extension
  std::vector<int> delays;
  std::vector<Rgb> frames;
};

// Everything a GIF file holds that the tests look at, through giflib.
Gif read_gif(const std::string& file) {
  Gif g;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (!gif) return g;
  if (DGifSlurp(gif) == GIF_OK) {
    g.width = gif->SWidth;
    g.height = gif->SHeight;
    for (int n = 0; n < gif->ImageCount; ++n) {
      const SavedImage& image = gif->SavedImages[n];
      for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
        const ExtensionBlock& e = image.ExtensionBlocks[b];
        if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
            std::string(reinterpret_cast<const char*>(e.Bytes), 11) == "NETSCAPE2.0") {
          const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
          if (data.ByteCount == 3 && data.Bytes[0] == 1) g.loops = data.Bytes[1] | data.Bytes[2] << 8;
        }
      }
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, n, &control);
      g.delays.push_back(control.DelayTime);
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      Rgb rgb(std::size_t(g.width) * g.height);
      const GifImageDesc& d = image.ImageDesc;
      for (int i = 0; i < d.Height; ++i)
        for (int j = 0; j < d.Width; ++j) {
          const GifColorType c = map->Colors[image.RasterBits[std::size_t(i) * d.Width + j]];
          rgb[std::size_t(i + d.Top) * g.width + j + d.Left] = uint32_t(c.Red) << 16 | c.Green << 8 | c.Blue;
        }
      g.frames.push_back(std::move(rgb));
    }
  }
  DGifCloseFile(gif, &error);
  return g;
}

Rgb read_png(const std::string& file, int& width, int& height) {
  std::vector<uint8_t> bytes;
  if (!png::read_rgb(file, width, height, bytes).empty()) return {};
  Rgb rgb(bytes.size() / 3);
  for (std::size_t p = 0; p < rgb.size(); ++p)
    rgb[p] = uint32_t(bytes[3 * p]) << 16 | bytes[3 * p + 1] << 8 | bytes[3 * p + 2];
  return rgb;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Animation : public test_support::TempFolderTest {
 protected:
  Animation() : TempFolderTest("koldar-animation-") {}

  int koldar(const std::vector<std::string>& args, painter_test::RunLimits limits = {}) {
    return painter_test::run_koldar_with(dir, args, messages, limits);
  }
  void parameters(const std::string& name, const formats::Parameters& p) const {
    const auto bytes = formats::encode_parameters(p);
    painter_test::write_bytes(path(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // A picture of the 16 entries side by side, bands of 40 columns.
  formats::Strips bands(const std::string& name) const {
    gfx::InitGraph();
    for (int e = 0; e < 16; ++e) {
      gfx::SetFillStyle(e);
      gfx::Bar(40 * e, 0, 40 * e + 39, gfx::kHeight - 1);
    }
    formats::Strips strips;
    formats::get_strips(strips);
    EXPECT_EQ(formats::write_picture(path(name), path("P.MDT"), strips, {}), 0);
    return strips;
  }

  std::string messages;
};

// Palettes with codes that the screen cannot show as they are: negative codes leave their
// entry as it was, codes above 63 show their six colour bits, and both go round with the
// others in the current palette.
constexpr gfx::Palette kOdd{16, {0, -1, 70, 5, -3, 63, 100, 1, 2, 3, 127, -128, 9, 10, 11, 12}};
constexpr gfx::Palette kPlain{16, {7, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29}};

// Frame k of --cycle is the Show screen after k steps of the animation: the screen is
// taken by the script display while the painter's own Show menu runs, k steps in. With
// codes 0 to 63 only, the screen after 15 steps is the first frame again; an entry whose
// code is negative keeps the colour it had, so that the Show's screen after 15 steps
// differs from its first one.
TEST_F(Animation, CycleFramesAreTheShowScreenAfterEachStep) {
  const formats::Strips strips = bands("B.MGR");
  const struct {
    const char* mode;
    int show_choice;
    gfx::Palette palette;
    std::vector<int> steps;
  } cases[] = {{"in", kShowIn, kOdd, {1, 2, 8, 14}},
               {"out", kShowOut, kOdd, {1, 7, 13, 14}},
               {"in", kShowIn, kPlain, {1, 14, 15, 16}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " with codes " + std::to_string(c.palette.colors[1]));
    ASSERT_EQ(formats::write_palette(path("C.PAL"), c.palette), 0);
    ASSERT_EQ(koldar({"--cycle", c.mode, "B.MGR", "--palette", "C.PAL", "out.gif"}), 0) << messages;
    const Gif gif = read_gif(path("out.gif"));
    ASSERT_EQ(gif.frames.size(), 15u);
    for (const int steps : c.steps) {
      SCOPED_TRACE(steps);
      painter_test::fresh_painter();
      pic.strips = strips;
      pic.current_palette = c.palette;
      pic.picture_in_memory = pic.full_picture = true;
      pic.show_choice = static_cast<int16_t>(c.show_choice);
      painter_test::script("key S\nwait " + std::to_string(steps) + "\nscreenshot " + path("shot.png") + "\nkey x\n");
      show_menu();
      painter_test::all_steps_ran();
      int w = 0, h = 0;
      const Rgb shot = read_png(path("shot.png"), w, h);
      ASSERT_EQ(shot.size(), gif.frames[0].size());
      EXPECT_TRUE(shot == gif.frames[steps % 15]);
    }
    // Entry 0 keeps the screen's own black; the picture's pixels are the same in every frame.
    EXPECT_EQ(gif.frames[0][0], 0u);
  }
}

// The file holds the frames, sizes, delays and loop count asked for.
TEST_F(Animation, GifHoldsFramesDelaysAndLoopCount) {
  bands("B.MGR");
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 32});
  parameters("S.MDT", {0.738, 0.128, 0.758, 0.144, 40});
  const struct {
    std::vector<std::string> args;
    int width, height, frames, delay;
  } cases[] = {
      {{"--cycle", "out", "B.MGR", "out.gif"}, 640, 350, 15, 5},  // the Show's pause, 50 ms
      {{"--cycle", "in", "B.MGR", "--aspect", "--delay", "124", "out.gif"}, 640, 480, 15, 12},
      {{"--zoom", "A.MDT", "S.MDT", "--frames", "3", "--size", "64x40", "out.gif"}, 64, 40, 3, 4},
      {{"--zoom", "S.MDT", "A.MDT", "--frames", "4", "--size", "33x20", "--delay", "20", "OUT.GIF"}, 33, 20, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    ASSERT_EQ(koldar(c.args), 0) << messages;
    const Gif gif = read_gif(path(c.args.back()));
    EXPECT_EQ(gif.width, c.width);
    EXPECT_EQ(gif.height, c.height);
    EXPECT_EQ(gif.loops, 0);  // for ever
    EXPECT_EQ(gif.delays, std::vector<int>(std::size_t(c.frames), c.delay));
  }
}

// Each line of --print-windows: the frame's name, its window and depth.
std::vector<formats::Parameters> printed_windows(const std::string& file) {
  std::vector<formats::Parameters> windows;
  const std::vector<uint8_t> bytes = painter_test::read_bytes(file);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string name, l, u, r, d, dp;
  formats::Parameters p;
  int depth = 0;
  while (in >> name >> l >> p.left >> u >> p.up >> r >> p.right >> d >> p.down >> dp >> depth) {
    p.depth = static_cast<int16_t>(depth);
    windows.push_back(p);
  }
  return windows;
}

// Frames 0, N/2 and N-1 of a flight, in the GIF and in the folder, are pixel for pixel the
// pictures --render makes of their windows as --print-windows gives them.
TEST_F(Animation, ZoomFramesAreTheRendersOfTheirWindows) {
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 32});
  parameters("S.MDT", {0.738, 0.128, 0.758, 0.144, 400});
  ASSERT_EQ(formats::write_palette(path("C.PAL"), kOdd), 0);
  const std::vector<std::string> flight{"--zoom", "A.MDT", "S.MDT", "--frames", "9", "--size", "97x61",
                                        "--depth", "70", "--palette", "C.PAL"};
  auto with = [&](const std::string& last) {
    std::vector<std::string> args = flight;
    args.push_back(last);
    return args;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0 || !std::freopen("windows.txt", "w", stdout)) ::_exit(120);
    std::vector<char*> argv{const_cast<char*>("koldar")};
    for (const std::string& a : with("--print-windows")) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(BUILD_DIR "/koldar", argv.data());
    ::_exit(121);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(status, 0);
  const std::vector<formats::Parameters> windows = printed_windows(path("windows.txt"));
  ASSERT_EQ(windows.size(), 9u);
  ASSERT_EQ(koldar(with("out.gif")), 0) << messages;
  ASSERT_EQ(koldar(with("frames/")), 0) << messages;
  const Gif gif = read_gif(path("out.gif"));
  ASSERT_EQ(gif.frames.size(), 9u);
  EXPECT_EQ(names_in(path("frames")).size(), 9u);
  for (const int k : {0, 4, 8}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(windows[k].depth, 70);
    // The printed window is the frame's exactly: a parameter file holds it unchanged.
    parameters("F.MDT", windows[k]);
    EXPECT_EQ(formats::decode_parameters(formats::encode_parameters(windows[k])).left, windows[k].left);
    ASSERT_EQ(koldar({"--render", "F.MDT", "--size", "97x61", "--palette", "C.PAL", "f.png"}), 0) << messages;
    int w = 0, h = 0, fw = 0, fh = 0;
    const Rgb render = read_png(path("f.png"), w, h);
    const Rgb frame = read_png(path("frames/" + flight_frame_name(k)), fw, fh);
    ASSERT_EQ(w, 97);
    ASSERT_EQ(h, 61);
    EXPECT_TRUE(frame == render);
    EXPECT_TRUE(gif.frames[k] == render);
    // A picture with something in it: the frames are not all of one colour.
    EXPECT_GT(std::count(render.begin(), render.end(), render[0]), 0);
    EXPECT_LT(std::count(render.begin(), render.end(), render[0]), long(render.size()));
  }
}

// The windows of a flight: from's and to's at the ends; width and height shrink (or
// grow) by one factor from frame to frame; and the point that keeps its place in the
// picture keeps it in every frame.
TEST(Flight, WindowsShrinkByOneFactorAboutAFixedPoint) {
  const formats::Parameters start{-0.7, -1.2, 2.3, 1.2, 32};
  const formats::Parameters sea{0.738, 0.128, 0.758, 0.144, 400};
  const formats::Parameters beside{2.0, -1.0, 5.0, 1.4, 50};  // start's size, moved
  const struct {
    const char* what;
    formats::Parameters from, to;
    int n;
  } cases[] = {{"in", start, sea, 50}, {"out", sea, start, 7}, {"a pan", start, beside, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto exact = [](const formats::Parameters& p) { return formats::decode_parameters(formats::encode_parameters(p)); };
    const formats::Parameters first = flight_window(c.from, c.to, 0, c.n);
    const formats::Parameters last = flight_window(c.from, c.to, c.n - 1, c.n);
    EXPECT_EQ(first.left, exact(c.from).left);
    EXPECT_EQ(first.up, exact(c.from).up);
    EXPECT_EQ(last.right, exact(c.to).right);
    EXPECT_EQ(last.down, exact(c.to).down);
    EXPECT_EQ(last.depth, c.to.depth);
    const double factor = std::pow((c.to.right - c.to.left) / (c.from.right - c.from.left), 1.0 / (c.n - 1));
    // Where the point that stays lies, as a part of the width and height.
    auto place = [](const formats::Parameters& a, const formats::Parameters& b, double& fx, double& fy) {
      const double sx = (b.right - b.left) / (a.right - a.left), sy = (b.up - b.down) / (a.up - a.down);
      if (std::fabs(1 - sx) < 1e-9) return false;
      const double px = (b.left - sx * a.left) / (1 - sx), py = (b.down - sy * a.down) / (1 - sy);
      fx = (px - a.left) / (a.right - a.left);
      fy = (py - a.down) / (a.up - a.down);
      return true;
    };
    double fx0 = 0, fy0 = 0;
    const bool zooms = place(first, flight_window(c.from, c.to, 1, c.n), fx0, fy0);
    for (int k = 1; k < c.n; ++k) {
      const formats::Parameters a = flight_window(c.from, c.to, k - 1, c.n);
      const formats::Parameters b = flight_window(c.from, c.to, k, c.n);
      EXPECT_NEAR((b.right - b.left) / (a.right - a.left), factor, 1e-6) << k;
      double fx = 0, fy = 0;
      if (zooms && place(a, b, fx, fy)) {
        EXPECT_NEAR(fx, fx0, 1e-4) << k;
        EXPECT_NEAR(fy, fy0, 1e-4) << k;
      } else {
        // Without a change of size the centre moves by the same step every frame.
        EXPECT_NEAR(b.left - a.left, (c.to.left - c.from.left) / (c.n - 1), 1e-9) << k;
      }
    }
  }
}

// Bad input gives its message and the exit status, and leaves nothing in the folder.
TEST_F(Animation, BadInputIsRefusedAndLeavesNothing) {
  bands("B.MGR");
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 32});
  parameters("S.MDT", {0.738, 0.128, 0.758, 0.144, 40});
  parameters("K.KDT", {0.738, 0.128, 0.758, 0.144, 40});
  parameters("A2.MDT", {-0.7, -1.2, 2.3, 1.2, 99});
  parameters("FLAT.MDT", {-0.7, 1.2, 2.3, 1.2, 32});
  painter_test::write_bytes(path("RO.gif"), {'o', 'l', 'd'});
  ASSERT_EQ(::chmod(path("RO.gif").c_str(), 0444), 0);
  put("stderr.txt", "");  // where the runs' messages go
  const std::vector<std::string> before = names_in(dir);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
    long file_bytes = 0;
  } cases[] = {
      {{"--zoom", "A.MDT", "K.KDT", "o.gif"}, 2, "koldar: A.MDT and K.KDT hold different formulas"},
      {{"--zoom", "A.MDT", "A2.MDT", "o.gif"}, 2, "koldar: A.MDT and A2.MDT hold the same window"},
      {{"--zoom", "A.MDT", "FLAT.MDT", "o.gif"}, 2, "koldar: A.MDT and FLAT.MDT need windows with a width"},
      {{"--zoom", "A.MDT", "S.MDT", "--frames", "0", "o.gif"}, 2, "koldar: --frames needs a number from 2 to 100000 (not '0')"},
      {{"--zoom", "A.MDT", "S.MDT", "--frames", "100001", "o/"}, 2, "koldar: --frames needs a number from 2 to 100000"},
      {{"--zoom", "A.MDT", "S.MDT", "--size", "1x350", "o.gif"}, 2, "koldar: --size needs WIDTHxHEIGHT, each from 2 to 16384"},
      {{"--zoom", "A.MDT", "S.MDT", "--size", "16385x2", "o.gif"}, 2, "koldar: --size needs WIDTHxHEIGHT"},
      {{"--zoom", "A.MDT", "S.MDT", "o.png"}, 2, "koldar: o.png is neither the name of a GIF file"},
      {{"--zoom", "A.MDT", "NO.MDT", "o.gif"}, 2, "KOLDAR: I/O ERROR #2 READING NO.MDT (FILE NOT FOUND)"},
      {{"--zoom", "A.MDT", "S.MDT", "no/o.gif"}, 3, "KOLDAR: I/O ERROR #3 WRITING no/o.gif (PATH NOT FOUND)"},
      {{"--zoom", "A.MDT", "S.MDT", "no/frames/"}, 3, "KOLDAR: I/O ERROR #3 WRITING no/frames/ (PATH NOT FOUND)"},
      {{"--zoom", "A.MDT", "S.MDT", "RO.gif"}, 5, "KOLDAR: I/O ERROR #5 WRITING RO.gif (ACCESS DENIED)"},
      {{"--zoom", "A.MDT", "S.MDT", "o.gif"}, 101, "KOLDAR: I/O ERROR #101 WRITING o.gif (DISK FULL)", 3000},
      {{"--zoom", "A.MDT", "S.MDT", "made/"}, 101, "KOLDAR: I/O ERROR #101 WRITING made/00000.png (DISK FULL)", 3000},
      {{"--cycle", "sideways", "B.MGR", "o.gif"}, 2, "koldar: --cycle needs in or out"},
      {{"--cycle", "in", "B.MGR", "--delay", "10", "o.gif"}, 2, "koldar: --delay needs milliseconds from 20 to 655350 (not '10')"},
      {{"--cycle", "in", "A.MDT", "o.gif"}, 2, "koldar: A.MDT is not a picture file"},
      {{"--cycle", "in", "B.MGR", "o.png"}, 2, "koldar: o.png is not the name of a GIF file"},
      {{"--cycle", "in", "B.MGR", "o.gif"}, 101, "KOLDAR: I/O ERROR #101 WRITING o.gif (DISK FULL)", 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + c.message);
    painter_test::RunLimits limits;
    limits.file_bytes = c.file_bytes;
    EXPECT_EQ(koldar(c.args, limits), c.status);
    EXPECT_EQ(messages.substr(0, c.message.size()), c.message);
    EXPECT_EQ(names_in(dir), before);
  }
  EXPECT_EQ(painter_test::read_bytes(path("RO.gif")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// A signal in the middle of a flight into a folder leaves the frames that were complete,
// each a whole picture, and nothing else.
TEST_F(Animation, SignalDuringAFlightLeavesOnlyWholeFrames) {
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 32});
  parameters("S.MDT", {0.738, 0.128, 0.758, 0.144, 2000});
  ASSERT_EQ(::mkdir(path("frames").c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::execl(BUILD_DIR "/koldar", "koldar", "--zoom", "A.MDT", "S.MDT", "--frames", "100000", "--size", "800x600",
            "frames", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  for (int i = 0; i < 2000 && names_in(path("frames")).size() < 3; ++i) ::usleep(5000);
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const std::vector<std::string> names = names_in(path("frames"));
  ASSERT_GE(names.size(), 1u);
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(names[k], flight_frame_name(static_cast<int>(k)));
    int w = 0, h = 0;
    EXPECT_EQ(read_png(path("frames/" + names[k]), w, h).size(), 800u * 600u) << names[k];
  }
}

}  // namespace
}  // namespace painter
