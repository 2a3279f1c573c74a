// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/zoom_flight.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/real6.h"
#include "painter/animation_gif.h"
#include "painter/command_support.h"
#include "painter/picture_render.h"
#include "platform/progress_bar.h"
#include "platform/dos.h"
#include "platform/png.h"

namespace painter {

namespace {

constexpr int kDefaultFrames = 100;
constexpr int kDefaultDelay = 4;  // hundredths of a second: 25 frames a second, as video
// The rows on their way from the engine to the file: at least two frames' worth, so that
// the next frame is computed while one is written, and no more than this many bytes.
constexpr std::size_t kMostRowBytes = std::size_t(32) << 20;

struct ZoomCommand {
  std::string from, to, output, palette;
  int frames = kDefaultFrames;
  int width = gfx::kWidth, height = gfx::kHeight;
  int depth = -1;  // -1: to's
  int delay = kDefaultDelay;
  bool print_windows = false;
  bool folder = false;  // OUT/ rather than OUT.gif
};

bool is_folder(const std::string& path) {
  struct stat st;
  return (!path.empty() && path.back() == '/') || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

int parse(int argc, char** argv, ZoomCommand& c) {
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    const std::string not_v = v.empty() ? "" : " (not '" + v + "')";
    if (a == "--palette") {
      if (v.empty()) return usage_error("--palette needs a palette file");
      c.palette = v;
      ++i;
    } else if (a == "--frames") {
      const long n = number_of(v, kMostFlightFrames);
      if (n < kLeastFlightFrames)
        return usage_error("--frames needs a number from " + std::to_string(kLeastFlightFrames) + " to " +
                           std::to_string(kMostFlightFrames) + not_v);
      c.frames = static_cast<int>(n);
      ++i;
    } else if (a == "--size") {
      if (!parse_size(v, kLeastRenderSide, kMostRenderSide, c.width, c.height))
        return usage_error("--size needs WIDTHxHEIGHT, each from " + std::to_string(kLeastRenderSide) + " to " +
                           std::to_string(kMostRenderSide) + not_v);
      ++i;
    } else if (a == "--depth") {
      const long d = number_of(v, kMostDepth);
      if (d < 0) return usage_error("--depth needs a number from 0 to " + std::to_string(kMostDepth) + not_v);
      c.depth = static_cast<int>(d);
      ++i;
    } else if (a == "--delay") {
      if (!parse_delay(v, c.delay))
        return usage_error("--delay needs milliseconds from " + std::to_string(kLeastDelayMs) + " to " +
                           std::to_string(kMostDelayMs) + not_v);
      ++i;
    } else if (a == "--print-windows") {
      c.print_windows = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown argument '" + a + "' for --zoom");
    } else {
      files.push_back(a);
    }
  }
  const std::size_t wanted = c.print_windows ? 2 : 3;
  if (files.size() < 2 || files.size() > 3 || (files.size() != wanted && !c.print_windows))
    return usage_error("--zoom needs two parameter files and the name of the GIF file or folder to write");
  c.from = files[0];
  c.to = files[1];
  for (const std::string& f : {c.from, c.to})
    if (!formula_of_file(f, "DT")) return usage_error(f + " is not a parameter file (.MDT, .KDT, .GDT or .ZDT)");
  if (formula_of_file(c.from, "DT") != formula_of_file(c.to, "DT"))
    return usage_error(c.from + " and " + c.to + " hold different formulas: a flight keeps one formula");
  if (files.size() == 3) {
    c.output = files[2];
    c.folder = is_folder(c.output);
    if (!c.folder && !ends_in(c.output, ".gif"))
      return usage_error(c.output + " is neither the name of a GIF file (NAME.gif) nor a folder (NAME/)");
  }
  return 0;
}

double as_real6(double v) {
  const formats::Real6 r = formats::to_real6(v);
  return formats::from_real6(r);
}

// The centre of frame t (0 to 1) along one axis whose size goes from 1 to `ratio` as
// ratio^t: the point p that keeps its place satisfies c(t) - p = ratio^t (c0 - p).
double centre_at(double c0, double c1, double ratio, double scale, double t) {
  if (std::fabs(1 - ratio) < 1e-12) return c0 + (c1 - c0) * t;  // same size: a straight pan
  return c0 + (c1 - c0) * (1 - scale) / (1 - ratio);
}

// Writes the frames as the engine delivers their rows: the rows pass through a ring to
// the writing thread, so that computing and writing go on at once and memory stays the
// same however many frames there are.
struct RowRing {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> bytes;
  std::size_t width = 0, slots = 0;
  long long produced = 0, consumed = 0;
  bool failed = false;  // the writer has given up

  RowRing(int w, int h) : width(static_cast<std::size_t>(w)) {
    slots = std::clamp<std::size_t>(kMostRowBytes / width, 2, 2 * static_cast<std::size_t>(h));
    bytes.resize(slots * width);
  }

  // The engine's side; false once the writer has failed.
  bool put(std::span<const uint8_t> row) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return failed || produced - consumed < static_cast<long long>(slots); });
    if (failed) return false;
    uint8_t* slot = bytes.data() + static_cast<std::size_t>(produced % static_cast<long long>(slots)) * width;
    hold.unlock();
    std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width), slot);
    hold.lock();
    ++produced;
    changed.notify_all();
    return true;
  }

  // The writer's side: the next row, which stays put until done() gives it back.
  std::span<const uint8_t> next() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return produced > consumed; });
    return {bytes.data() + static_cast<std::size_t>(consumed % static_cast<long long>(slots)) * width, width};
  }
  void done() {
    std::lock_guard<std::mutex> hold(lock);
    ++consumed;
    changed.notify_all();
  }
  void give_up() {
    std::lock_guard<std::mutex> hold(lock);
    failed = true;
    changed.notify_all();
  }
};

// What the writer ends with: 0, or the code and the file it concerns.
struct WriteResult {
  int code = 0;
  std::string file;
};

WriteResult write_gif(const ZoomCommand& c, const std::array<uint32_t, 16>& colours, RowRing& ring,
                      progress::ProgressBar& progress) {
  OutputFile out;
  if (int r = out.begin(c.output)) return {r, c.output};
  AnimationGif gif;
  bool ok = gif.start([&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, c.width, c.height, 0);
  for (int k = 0; ok && k < c.frames; ++k) {
    ok = gif.begin_frame(colours, c.delay);
    for (int i = 0; ok && i < c.height; ++i) {
      ok = gif.write_row(ring.next());
      ring.done();
    }
    if (ok) progress.update(k + 1);
  }
  ok = ok && gif.finish();
  if (!ok) return {gif.sink_error() ? gif.sink_error() : static_cast<int>(dos::kWriteFault), c.output};
  if (int r = out.commit()) return {r, c.output};
  return {};
}

WriteResult write_folder(const ZoomCommand& c, const std::array<uint32_t, 16>& colours, RowRing& ring,
                         progress::ProgressBar& progress) {
  const std::string folder = c.output.back() == '/' ? c.output : c.output + "/";
  for (int k = 0; k < c.frames; ++k) {
    const std::string name = folder + flight_frame_name(k);
    OutputFile out;
    if (int r = out.begin(name)) return {r, name};
    png::PaletteRows file;
    bool ok = file.start([&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, c.width, c.height,
                         colours);
    for (int i = 0; ok && i < c.height; ++i) {
      ok = file.write_row(ring.next());
      ring.done();
    }
    ok = ok && file.finish();
    if (!ok) return {file.sink_error() ? file.sink_error() : static_cast<int>(dos::kWriteFault), name};
    if (int r = out.commit()) return {r, name};
    progress.update(k + 1);
  }
  return {};
}

int fly(const ZoomCommand& c, const formats::Parameters& from, const formats::Parameters& to, int formula,
        const gfx::Palette& palette) {
  // A folder that is not there is made; when the flight fails before its first frame is
  // complete, the folder made for it goes again.
  bool made_folder = false;
  if (c.folder) {
    std::string folder = c.output;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
      if (::mkdir(folder.c_str(), 0777) != 0) return io_error(OutputFile::error_of(errno, folder), kWriting, c.output);
      made_folder = true;
    }
  }
  const std::array<uint32_t, 16> colours = picture_colours(palette);
  RowRing ring(c.width, c.height);
  WriteResult result;
  {
    progress::ProgressBar progress(c.frames, "frames");
    // The signals that end the program reach the writing thread alone, which notes each
    // temporary file with them held, so that none finds a name half noted. The workers of
    // the process's pool hold every signal blocked.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : kEndingSignals) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::thread writer([&] {
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      result = c.folder ? write_folder(c, colours, ring, progress) : write_gif(c, colours, ring, progress);
      if (result.code) ring.give_up();
    });
    for (int k = 0; k < c.frames; ++k) {
      const formats::Parameters window = flight_window(from, to, k, c.frames);
      if (!render_rows(window, formula, c.width, c.height,
                       [&ring](int, std::span<const uint8_t> entries) { return ring.put(entries); }))
        break;
    }
    writer.join();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (result.code) {
    if (made_folder) {
      std::string folder = c.output;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      ::rmdir(folder.c_str());  // only when it is empty
    }
    return io_error(result.code, kWriting, result.file);
  }
  return 0;
}

}  // namespace

formats::Parameters flight_window(const formats::Parameters& from, const formats::Parameters& to, int k, int n) {
  if (k <= 0) return {as_real6(from.left), as_real6(from.down), as_real6(from.right), as_real6(from.up), to.depth};
  if (k >= n - 1) return {as_real6(to.left), as_real6(to.down), as_real6(to.right), as_real6(to.up), to.depth};
  const double t = static_cast<double>(k) / (n - 1);
  const double w0 = from.right - from.left, w1 = to.right - to.left;
  const double h0 = from.up - from.down, h1 = to.up - to.down;
  const double wr = w1 / w0, hr = h1 / h0;
  const double ws = std::pow(wr, t), hs = std::pow(hr, t);
  const double cx = centre_at((from.left + from.right) / 2, (to.left + to.right) / 2, wr, ws, t);
  const double cy = centre_at((from.down + from.up) / 2, (to.down + to.up) / 2, hr, hs, t);
  const double w = w0 * ws, h = h0 * hs;
  formats::Parameters p;
  p.left = as_real6(cx - w / 2);
  p.right = as_real6(cx + w / 2);
  p.down = as_real6(cy - h / 2);
  p.up = as_real6(cy + h / 2);
  p.depth = to.depth;
  return p;
}

std::string flight_frame_name(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.png", k);
  return name;
}

int run_zoom_command(int argc, char** argv) {
  ZoomCommand c;
  if (int r = parse(argc, argv, c)) return r;
  formats::Parameters from, to;
  if (int r = formats::read_parameter_record(c.from, from)) return io_error(r, kReading, c.from);
  if (int r = formats::read_parameter_record(c.to, to)) return io_error(r, kReading, c.to);
  if (c.depth >= 0) to.depth = static_cast<int16_t>(c.depth);
  const double w0 = from.right - from.left, w1 = to.right - to.left;
  const double h0 = from.up - from.down, h1 = to.up - to.down;
  if (!(w0 * w1 > 0) || !(h0 * h1 > 0) || !std::isfinite(w1 / w0) || !std::isfinite(h1 / h0))
    return usage_error(c.from + " and " + c.to +
                       " need windows with a width and a height, Left and Right, Down and Up the same way round in both");
  if (from.left == to.left && from.right == to.right && from.down == to.down && from.up == to.up)
    return usage_error(c.from + " and " + c.to + " hold the same window: there is nowhere to fly");
  if (c.print_windows) {
    for (int k = 0; k < c.frames; ++k) {
      const formats::Parameters p = flight_window(from, to, k, c.frames);
      std::printf("%s Left %.17g Up %.17g Right %.17g Down %.17g depth %d\n", flight_frame_name(k).c_str(), p.left,
                  p.up, p.right, p.down, p.depth);
    }
    return std::fflush(stdout) == 0 ? 0 : io_error(dos::kWriteFault, kWriting, "THE STANDARD OUTPUT");
  }
  gfx::Palette palette;
  if (int r = read_command_palette(c.palette, palette)) return r;
  return fly(c, from, to, formula_of_file(c.to, "DT"), palette);
}

}  // namespace painter
