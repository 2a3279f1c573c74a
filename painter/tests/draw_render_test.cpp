// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// koldar --render at sizes other than the screen's: the picture's size, its colours at
// sample points against the reference escape count on the grid formed as the drawing
// passes form theirs, the size and depth arguments, and the progress bar.
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/engine.h"
#include "painter/formulas.h"
#include "painter/picture_render.h"
#include "platform/progress_bar.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/png.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace painter {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDefaultCodes[16] = {0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};

class Render : public test_support::TempFolderTest {
 protected:
  Render() : TempFolderTest("koldar-render-") {}

  int koldar(const std::vector<std::string>& args) {
    return painter_test::run_koldar_with(dir, args, messages);
  }
  void parameters(const std::string& name, const formats::Parameters& p) const {
    const auto bytes = formats::encode_parameters(p);
    painter_test::write_bytes(path(name), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  std::string messages;
};

struct Case {
  const char* what;
  const char* file;  // the parameter file; its letter picks the formula
  formats::Parameters window;
  std::vector<std::string> options;
  int width, height, depth;  // the picture expected
};

// The picture's colours on every 37th row (and the last) are those of
// the reference escape count at the x and y that the grid's repeated additions reach.
TEST_F(Render, ColoursFollowTheReferenceCountOnTheGrid) {
  const formats::Parameters start_up{-0.7, -1.2, 2.3, 1.2, 32};
  const formats::Parameters zoomed{0.6521, -0.1165, 0.95, 0.1203, 600};
  const Case cases[] = {
      {"Mandelbrot 2560 x 1400", "A.MDT", start_up, {"--size", "2560x1400"}, 2560, 1400, 32},
      {"Mandelbrot zoomed, deeper", "Z.MDT", zoomed, {"--size", "2560x1400"}, 2560, 1400, 600},
      {"Gavrine, odd width", "G.GDT", start_up, {"--size", "999x301"}, 999, 301, 32},
      {"Zumo, depth given, lower-case name", "z.zdt", start_up, {"--depth", "9", "--size", "1001X77"}, 1001, 77, 9},
      {"Karven, upside down window", "K.KDT", {1.5, 1.1, -1.5, -1.1, 40}, {"--size", "700x500"}, 700, 500, 40},
      {"depth 0: nothing escapes", "N.MDT", start_up, {"--depth", "0", "--size", "64x35"}, 64, 35, 0},
      {"the widest", "W.MDT", start_up, {"--size", "16384x2"}, 16384, 2, 32},
      {"the tallest", "T.MDT", start_up, {"--size", "2x16384"}, 2, 16384, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parameters(c.file, c.window);
    std::vector<std::string> args{"--render", c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("out.png");
    ASSERT_EQ(koldar(args), 0) << messages;
    EXPECT_EQ(messages, "");  // no progress bar off a terminal
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_EQ(png::read_rgb(path("out.png"), w, h, rgb), "");
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);

    const int formula = static_cast<int>(std::string_view("MKGZ").find(dos::upper_case(c.file[2]))) + 1;
    // The window as the parameter file holds it, in 6-byte reals.
    const formats::Parameters stored = formats::decode_parameters(formats::encode_parameters(c.window));
    const Grid g = pixel_grid({stored.left, stored.up, stored.right, stored.down}, w, h, 0);
    int checked = 0;
    double y = g.y;
    for (int i = 0; i < h; ++i, y = y - g.dy) {
      if (i % 37 != 0 && i != h - 1) continue;
      double x = g.x0;
      for (int j = 0; j < w; ++j, x = x + g.dx) {
        const int k = escape_count(formula, c.depth, x, y);
        const int entry = k < c.depth ? colour_of(k) : 0;
        const uint8_t* p = &rgb[(std::size_t(i) * w + j) * 3];
        const uint32_t found = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        ASSERT_EQ(found, gfx::EgaToRgb(kDefaultCodes[entry])) << "pixel " << j << "," << i;
        ++checked;
      }
    }
    EXPECT_GT(checked, 2);
  }
}

// The entries of a row of counts, sixteen at a time and the rest one by one, are those
// of the painter's rule for every count a depth allows and for counts out of range.
TEST(ColourRow, EveryCountGetsThePaintersColour) {
  std::vector<int32_t> counts{INT_MIN, -32769, -2, -1, 32768, 65535, 65536, INT_MAX};
  for (int32_t k = 0; k <= 32767; ++k) counts.push_back(k);
  counts.push_back(7);  // a length of no multiple of 16
  for (const int depth : {-5, 0, 1, 2, 15, 16, 1000, 32766, 32767}) {
    SCOPED_TRACE(depth);
    std::vector<uint8_t> entries(counts.size(), 99);
    colour_row(counts, depth, entries);
    for (std::size_t j = 0; j < counts.size(); ++j) {
      const int k = counts[j];
      ASSERT_EQ(entries[j], k >= 0 && k < depth ? colour_of(k) : 0) << "count " << k;
    }
  }
}

// The rows of a render of many bands reach the sink once each and in order, and are the
// reference's on one thread as on several; a sink that stops the render gets no more rows.
TEST(RenderRows, RowsInOrderOnAnyNumberOfThreadsUntilTheSinkStops) {
  const formats::Parameters window{-0.7, -1.2, 2.3, 1.2, 60};
  const int w = 301, h = 419;
  std::vector<uint8_t> expected;
  const Grid g = pixel_grid({window.left, window.up, window.right, window.down}, w, h, 0);
  double y = g.y;
  for (int i = 0; i < h; ++i, y = y - g.dy) {
    double x = g.x0;
    for (int j = 0; j < w; ++j, x = x + g.dx) {
      const int k = escape_count(1, window.depth, x, y);
      expected.push_back(static_cast<uint8_t>(k < window.depth ? colour_of(k) : 0));
    }
  }
  for (const int threads : {1, 3, 0}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    engine::set_threads(threads);
    std::vector<uint8_t> got;
    int next = 0;
    ASSERT_TRUE(render_rows(window, 1, w, h, [&](int i, std::span<const uint8_t> entries) {
      EXPECT_EQ(i, next++);
      got.insert(got.end(), entries.begin(), entries.end());
      return true;
    }));
    EXPECT_EQ(got, expected);
    for (const int last : {0, 200, h - 1}) {
      int rows = 0;
      EXPECT_FALSE(render_rows(window, 1, w, h, [&](int i, std::span<const uint8_t>) { return ++rows, i < last; }));
      EXPECT_EQ(rows, last + 1);
    }
    // In bands, from the workers, in any order: each row once, the same entries.
    std::mutex taking;
    std::vector<uint8_t> banded(expected.size());
    std::vector<int> times(h);
    ASSERT_TRUE(render_bands(window, 1, w, h, [&](int first, int rows, std::span<const uint8_t> entries) {
      std::lock_guard<std::mutex> held(taking);
      EXPECT_EQ(entries.size(), std::size_t(rows) * w);
      std::copy(entries.begin(), entries.end(), banded.begin() + std::ptrdiff_t(first) * w);
      for (int i = first; i < first + rows; ++i) ++times[i];
      return true;
    }));
    EXPECT_EQ(banded, expected);
    EXPECT_EQ(std::count(times.begin(), times.end(), 1), h);
    // A sink that refuses ends the render: no band is counted into it after the bands
    // already being counted.
    int bands = 0;
    EXPECT_FALSE(render_bands(window, 1, w, h, [&](int, int, std::span<const uint8_t>) {
      std::lock_guard<std::mutex> held(taking);
      return ++bands, false;
    }));
    EXPECT_GE(bands, 1);
    EXPECT_LE(bands, engine::threads() + 1);
  }
  engine::set_threads(0);
}

// The PNG file of a render is the same on any number of workers, however the render's
// bands fall, and whether its rows come in order or in bands: the file's bands are cut
// by the picture's size alone.
TEST(RenderRows, SameFileOnAnyNumberOfWorkers) {
  const formats::Parameters window{-0.7, -1.2, 2.3, 1.2, 60};
  const int w = 1500, h = 1100;
  // The file's bytes, its rows handed over by `rows`.
  auto file_of = [&](const std::function<bool(png::PaletteRows&)>& rows) {
    std::vector<uint8_t> bytes;
    png::PaletteRows file;
    EXPECT_TRUE(file.start([&](std::span<const uint8_t> b) {
      bytes.insert(bytes.end(), b.begin(), b.end());
      return 0;
    }, w, h, picture_colours(gfx::Palette{})));
    EXPECT_TRUE(rows(file));
    EXPECT_TRUE(file.finish());
    return bytes;
  };
  std::vector<uint8_t> first;
  for (const int threads : {1, 2, 5, 0}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    engine::set_threads(threads);
    const std::vector<uint8_t> bytes = file_of([&](png::PaletteRows& file) {
      return render_rows(window, 1, w, h, [&](int, std::span<const uint8_t> entries) { return file.write_row(entries); });
    });
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
    const std::vector<uint8_t> banded = file_of([&](png::PaletteRows& file) {
      return render_bands(window, 1, w, h, [&](int top, int rows, std::span<const uint8_t> entries) {
        return file.write_rows(top, rows, entries);
      });
    });
    EXPECT_EQ(banded, first) << "in bands";
  }
  engine::set_threads(0);
}

// A file that stops taking bytes ends a render from its workers with the sink's code,
// with bands still waiting to be compressed or being compressed on the pool.
TEST(RenderRows, FailingFileEndsTheRender) {
  const formats::Parameters window{-0.7, -1.2, 2.3, 1.2, 60};
  const int w = 1500, h = 1100;
  // The header and palette take the first 93 bytes.
  for (const std::size_t room : {std::size_t(100), std::size_t(3000), std::size_t(30000)}) {
    SCOPED_TRACE(room);
    std::size_t taken = 0;
    png::PaletteRows file;
    ASSERT_TRUE(file.start([&](std::span<const uint8_t> b) {
      if (taken + b.size() > room) return 101;
      taken += b.size();
      return 0;
    }, w, h, picture_colours(gfx::Palette{})));
    const bool rendered = render_bands(window, 1, w, h, [&](int top, int rows, std::span<const uint8_t> entries) {
      return file.write_rows(top, rows, entries);
    });
    EXPECT_FALSE(rendered && file.finish());
    EXPECT_EQ(file.sink_error(), 101);
    EXPECT_LE(taken, room);
  }
}

// Two renders of one window give the same file, byte for byte.
TEST_F(Render, SameFileFromRunToRun) {
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 200});
  ASSERT_EQ(koldar({"--render", "A.MDT", "--size", "1500x1100", "one.png"}), 0) << messages;
  ASSERT_EQ(koldar({"--render", "A.MDT", "--size", "1500x1100", "two.png"}), 0) << messages;
  const std::vector<uint8_t> one = painter_test::read_bytes(path("one.png"));
  EXPECT_GT(one.size(), 1000u);
  EXPECT_EQ(painter_test::read_bytes(path("two.png")), one);
}

TEST_F(Render, SizeAndDepthOutOfRangeAreRefused) {
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 32});
  const std::string size_rule = "koldar: --size needs WIDTHxHEIGHT, each from 2 to 16384";
  const std::string depth_rule = "koldar: --depth needs a number from 0 to 32767";
  const struct {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{"--size", "1x350"}, size_rule + " (not '1x350')"},
      {{"--size", "640x1"}, size_rule + " (not '640x1')"},
      {{"--size", "16385x2"}, size_rule + " (not '16385x2')"},
      {{"--size", "2x16385"}, size_rule + " (not '2x16385')"},
      {{"--size", "640"}, size_rule + " (not '640')"},
      {{"--size", "640x"}, size_rule + " (not '640x')"},
      {{"--size", "-640x350"}, size_rule + " (not '-640x350')"},
      {{"--size", "640x350x2"}, size_rule + " (not '640x350x2')"},
      {{"--size", "99999999999x2"}, size_rule + " (not '99999999999x2')"},
      {{"--depth", "32768"}, depth_rule + " (not '32768')"},
      {{"--depth", "-1"}, depth_rule + " (not '-1')"},
      {{"--depth", "1e3"}, depth_rule + " (not '1e3')"},
      {{"--aspect"}, "koldar: unknown argument '--aspect' for --render"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + (c.options.size() > 1 ? c.options[1] : ""));
    std::vector<std::string> args{"--render", "A.MDT"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("out.png");
    EXPECT_EQ(koldar(args), 2);
    EXPECT_EQ(messages.substr(0, messages.find('\n')), c.message);
    EXPECT_NE(messages.find("Usage:"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out.png")));
  }
  // The value missing after the option's name.
  EXPECT_EQ(koldar({"--render", "A.MDT", "out.png", "--size"}), 2);
  EXPECT_EQ(messages.substr(0, messages.find('\n')), size_rule);
}

std::string bar(int done, int left) { return "[" + std::string(done, '#') + std::string(left, '.') + "]"; }

TEST(ProgressBar, LineShowsRowsRateAndTimeLeft) {
  const struct {
    int done, total;
    double seconds;
    int columns;
    std::string line;
    const char* unit = "rows";
  } cases[] = {
      // The bar fills the line but its last column: 80 - 1 - 2 - 45 characters of figures,
      // whose fields keep their widths.
      {1050, 2100, 12.0, 80, bar(16, 16) + "  1050/2100 rows    87.5 rows/s     0:12 left"},
      {7, 2100, 12.0, 80, bar(0, 32) + "     7/2100 rows     0.6 rows/s    59:48 left"},
      {0, 350, 0.5, 60, bar(0, 14) + "    0/350 rows     0.0 rows/s     -:-- left"},
      {350, 350, 2.0, 60, bar(14, 0) + "  350/350 rows   175.0 rows/s     0:00 left"},
      {10, 16384, 1.0, 100, bar(0, 50) + "     10/16384 rows    10.0 rows/s    27:17 left"},  // 50 at most
      {1, 16384, 1.0, 100, bar(0, 50) + "      1/16384 rows     1.0 rows/s  4:33:03 left"},
      {5, 10, 1.0, 40, "5/10 rows     5.0 rows/s     0:01 left"},  // no room for a bar
      {5, 10, 1.0, 20, "5/10 rows     5.0 r"},
      {120, 300, 4.0, 80, bar(12, 18) + "  120/300 frames    30.0 frames/s     0:06 left", "frames"},
  };
  for (const auto& c : cases) {
    const std::string line = progress::progress_line(c.done, c.total, c.seconds, c.columns, c.unit);
    EXPECT_EQ(line, c.line);
    EXPECT_LT(static_cast<int>(line.size()), c.columns);
  }
}

// Reads everything the child writes on the pseudo-terminal until it closes it.
std::string read_terminal(int master) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, std::size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the child has closed its side
  }
  return out;
}

// The size of the render's temporary file in the folder, -1 while there is none.
long temporary_size(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".tmp-", 0) == 0) return static_cast<long>(e.file_size());
  return -1;
}

// The memory the sanitizers add is not the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// The largest picture on a terminal: once the render has taken more than a moment (the
// test holds it stopped for a while after its first rows), the bar shows; it is cleared
// at the end; the file has the size asked for; and the memory stays below the picture's
// own size (its 16384 x 16384 palette entries alone would take 256 MiB, its counts 1 GiB),
// also with a worker on each of many cores.
TEST_F(Render, LargestPictureShowsProgressOnATerminalInLittleMemory) {
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 1});
  int master = -1;
  struct winsize ws {};
  ws.ws_col = 100;
  ws.ws_row = 30;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::execl(BUILD_DIR "/koldar", "koldar", "--render", "A.MDT", "--size", "16384x16384", "big.png",
            static_cast<char*>(nullptr));
    ::_exit(121);
  }
  // The first compressed rows follow the PNG header and palette (93 bytes).
  for (int i = 0; i < 20000 && temporary_size(dir) <= 93 && !fs::exists(path("big.png")); ++i)
    ::usleep(1000);
  ::kill(child, SIGSTOP);
  ::usleep(700 * 1000);
  ::kill(child, SIGCONT);
  const std::string shown = read_terminal(master);
  ::close(master);
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("/16384 rows"), std::string::npos) << shown;
  EXPECT_NE(shown.find("rows/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
  // The last thing on the line is the blanked bar.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.substr(shown.size() - 2), " \r");
  if (!kSanitized) {
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "kilobytes";
  }
  const std::vector<uint8_t> head = painter_test::read_bytes(path("big.png"));
  ASSERT_GE(head.size(), 24u);
  // The PNG header: width and height as 32-bit big-endian numbers at 16 and 20.
  EXPECT_EQ(std::vector<uint8_t>(head.begin() + 16, head.begin() + 24),
            (std::vector<uint8_t>{0, 0, 0x40, 0, 0, 0, 0x40, 0}));
}

// A render ended by a signal while it writes leaves nothing: neither the temporary file
// nor anything under the final name, and the file that was there stays.
TEST_F(Render, SignalWhileWritingLeavesNothingBehind) {
  parameters("A.MDT", {-0.7, -1.2, 2.3, 1.2, 32});
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    painter_test::write_bytes(path("out.png"), {'o', 'l', 'd'});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      ::execl(BUILD_DIR "/koldar", "koldar", "--render", "A.MDT", "--size", "16384x16384", "out.png",
              static_cast<char*>(nullptr));
      ::_exit(121);
    }
    // Waits until the temporary file has some of the picture in it.
    for (int i = 0; i < 2000 && temporary_size(dir) < 1000; ++i) ::usleep(5000);
    EXPECT_GE(temporary_size(dir), 1000);
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.MDT", "out.png"}));
    EXPECT_EQ(painter_test::read_bytes(path("out.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

}  // namespace
}  // namespace painter
