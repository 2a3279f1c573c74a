// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/picture_commands.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "formats/record_file.h"
#include "painter/colour_cycle.h"
#include "painter/command_support.h"
#include "painter/main_menu.h"
#include "painter/picture_render.h"
#include "painter/zoom_flight.h"
#include "platform/progress_bar.h"
#include "platform/dos.h"
#include "platform/png.h"

namespace painter {

// The limits stand here as plain text, while parse takes them from kLeastRenderSide,
// kMostRenderSide and kMostDepth, so a change to one of those must be made here too.
const char* const kPictureCommandsUsage =
    "Usage: koldar --export PICTURE [--palette FILE.PAL] [--aspect] OUT.png\n"
    "       koldar --render PARAMETERS [--size WxH] [--depth N] [--palette FILE.PAL] OUT.png\n"
    "       koldar --cycle in|out PICTURE [--palette FILE.PAL] [--aspect] [--delay MS] OUT.gif\n"
    "       koldar --zoom FROM TO [--frames N] [--size WxH] [--depth N] [--palette FILE.PAL]\n"
    "                     [--delay MS] [--print-windows] OUT.gif|OUT/\n"
    "  --export PICTURE     a picture file (.MGR .KGR .GGR .ZGR) as a 640 x 350 PNG file\n"
    "  --aspect             640 x 480 instead, the shape the screen shows\n"
    "  --render PARAMETERS  the window and depth of a parameter file (.MDT .KDT .GDT .ZDT)\n"
    "                       computed afresh, the formula from the file's letter\n"
    "  --size WxH           the picture's size, 2x2 to 16384x16384 (else 640x350)\n"
    "  --depth N            the iteration depth, 0 to 32767 (else the file's)\n"
    "  --palette FILE.PAL   the colours of a palette file (else the start-up palette)\n"
    "  --cycle in|out       the Show menu's colour animation of a picture, 15 frames\n"
    "  --zoom FROM TO       a flight from one parameter file's window into the other's, as\n"
    "                       an animated GIF or a folder of numbered PNG frames\n"
    "  --frames N           the flight's frames, 2 to 100000 (else 100)\n"
    "  --delay MS           the pause between frames, 20 to 655350 ms (else 50 for --cycle,\n"
    "                       40 for --zoom)\n"
    "  --print-windows      list each frame's window and depth instead of computing them\n";

namespace {

// The parsed command line.
struct Command {
  // False means --export. It also decides which options parse accepts and which kind of input file
  // it expects.
  bool render = false;
  std::string input, output, palette;
  bool aspect = false;
  int width = gfx::kWidth, height = gfx::kHeight;
  int depth = -1;  // -1: the parameter file's
};

// Reads the command line into c; 0, or the status of the message already given.
int parse(int argc, char** argv, Command& c) {
  const std::string_view name = argv[1];
  c.render = name == "--render";
  std::vector<std::string> files;
  // Options and file names may come in any order; an option given twice keeps its last value.
  for (int i = 2; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&](std::string& out) {
      // The next argument is taken as the value whatever it looks like, even with a leading dash.
      // Moving i past it keeps the loop from reading it again as an option or a file name.
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    // Stays empty when the value is missing, and the messages below then leave out the part that
    // quotes it.
    std::string v;
    if (a == "--palette") {
      if (!value(c.palette)) return usage_error("--palette needs a palette file");
    } else if (a == "--aspect" && !c.render) {
      c.aspect = true;
    } else if (a == "--size" && c.render) {
      if (!value(v) || !parse_size(v, kLeastRenderSide, kMostRenderSide, c.width, c.height))
        return usage_error("--size needs WIDTHxHEIGHT, each from " + std::to_string(kLeastRenderSide) +
                           " to " + std::to_string(kMostRenderSide) + (v.empty() ? "" : " (not '" + v + "')"));
    } else if (a == "--depth" && c.render) {
      long d = -1;
      // The order matters: number_of sees v only once a value has been stored in it, and a
      // negative result refuses the text. Depth 0 is accepted.
      if (!value(v) || (d = number_of(v, kMostDepth)) < 0)
        return usage_error("--depth needs a number from 0 to " + std::to_string(kMostDepth) +
                           (v.empty() ? "" : " (not '" + v + "')"));
      c.depth = static_cast<int>(d);
    } else if (a.size() > 1 && a[0] == '-') {
      // An option of the other command ends here too, such as --size with --export, because the
      // branches above also test c.render. A lone "-" is too short for this test and counts as a
      // file name.
      return usage_error("unknown argument '" + std::string(a) + "' for " + std::string(name));
    } else {
      files.emplace_back(a);
    }
  }
  const char* input_kind = c.render ? "a parameter file" : "a picture file";
  // The order of the two names decides their roles: the input first, then the output.
  if (files.size() != 2)
    return usage_error(std::string(name) + " needs " + input_kind + " and the name of the PNG file to write");
  c.input = files[0];
  c.output = files[1];
  if (!formula_of_file(c.input, c.render ? "DT" : "GR"))
    return usage_error(c.input + " is not " + input_kind +
                       (c.render ? " (.MDT, .KDT, .GDT or .ZDT)" : " (.MGR, .KGR, .GGR or .ZGR)"));
  if (!ends_in(c.output, ".png")) return usage_error(c.output + " is not the name of a PNG file (NAME.png)");
  return 0;
}

// Writes the rows that `rows` hands over, in bands from any threads, into the output file.
int write_png(const Command& c, const gfx::Palette& palette, int width, int height,
              const std::function<bool(const BandSink&)>& rows) {
  // Declared before the encoder, whose callback holds a reference to it, so it is destroyed after
  // the encoder.
  OutputFile out;
  if (int r = out.begin(c.output)) return io_error(r, kWriting, c.output);
  png::PaletteRows file;
  bool ok = file.start([&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, width,
                       height, picture_colours(palette));
  {
    // The inner scope ends the bar before the file is finished and before an error of that step is
    // reported.
    progress::ProgressBar progress(height);
    // Bands may finish on several workers at once, so the row count is shared as an atomic.
    std::atomic<int> done{0};
    std::mutex drawing;  // the bar is drawn by one thread at a time; a busy one skips it
    ok = ok && rows([&](int first, int n, std::span<const uint8_t> entries) {
      // False goes back through the sink to the producer of the rows and stops it, so a failed
      // write does not let the whole picture be computed.
      if (!file.write_rows(first, n, entries)) return false;
      // Relaxed order is enough, since the count feeds only the bar and no other data is read on
      // the strength of it.
      done.fetch_add(n, std::memory_order_relaxed);
      // The count is loaded under the lock, so a later update cannot show fewer rows than an
      // earlier one.
      if (std::unique_lock<std::mutex> held(drawing, std::try_to_lock); held.owns_lock())
        progress.update(done.load(std::memory_order_relaxed));
      return true;
    });
  }
  ok = ok && file.finish();
  // Called after a failure as well, with ok telling whether the picture is complete and the
  // encoder's sink error passed along.
  if (int r = out.finish(ok, file.sink_error())) return io_error(r, kWriting, c.output);
  return 0;
}

// Reads the picture and the palette before write_png begins the output, so an unreadable input
// ends the command first. The rows go out one at a time, in order, on the calling thread.
int export_picture(const Command& c) {
  formats::Strips strips;
  if (int r = formats::read_picture_records(c.input, strips)) return io_error(r, kReading, c.input);
  gfx::Palette palette;
  if (int r = read_command_palette(c.palette, palette)) return r;
  const std::vector<uint8_t> pixels = picture_pixels(strips);
  const int height = c.aspect ? kAspectRows : gfx::kHeight;
  return write_png(c, palette, gfx::kWidth, height, [&](const BandSink& sink) {
    for (int i = 0; i < height; ++i) {
      // With --aspect there are more output rows than stored ones, so some stored rows are written
      // more than once.
      const int row = c.aspect ? aspect_screen_row(i) : i;
      // The pixels lie row after row, 640 to a row: row 2 starts at entry 1280.
      if (!sink(i, 1, std::span<const uint8_t>(pixels).subspan(std::size_t(row) * gfx::kWidth, gfx::kWidth)))
        return false;
    }
    return true;
  });
}

int render_picture(const Command& c) {
  formats::Parameters window;
  if (int r = formats::read_parameter_record(c.input, window)) return io_error(r, kReading, c.input);
  // The test is for 0 and above because 0 is a depth the user may ask for; only -1 keeps the
  // file's own.
  if (c.depth >= 0) window.depth = static_cast<int16_t>(c.depth);
  gfx::Palette palette;
  if (int r = read_command_palette(c.palette, palette)) return r;
  // Cannot be 0 here, as parse has refused such a name.
  const int formula = formula_of_file(c.input, "DT");
  return write_png(c, palette, c.width, c.height, [&](const BandSink& sink) {
    // The sink is called on the workers, several at once. render_bands returns only when its last
    // task has ended, so the locals captured by reference outlive every call.
    return render_bands(window, formula, c.width, c.height, sink);
  });
}

}  // namespace

// Has to agree with the dispatch in run_picture_command: a name added only here would fall through
// to parse and be handled as --export.
bool is_picture_command(std::string_view first_argument) {
  return first_argument == "--export" || first_argument == "--render" || first_argument == "--cycle" ||
         first_argument == "--zoom";
}

int run_picture_command(int argc, char** argv) {
  dos::prepare_process();
  if (argc < 2 || !is_picture_command(argv[1])) return usage_error("no command");
  // --cycle and --zoom read their own command lines, so they must branch off before parse.
  if (std::string_view(argv[1]) == "--cycle") return run_cycle_command(argc, argv);
  if (std::string_view(argv[1]) == "--zoom") return run_zoom_command(argc, argv);
  Command c;
  if (int r = parse(argc, argv, c)) return r;
  return c.render ? render_picture(c) : export_picture(c);
}

int read_picture_command(int argc, char** argv, PictureCommandSize& size) {
  if (argc < 2 || !is_picture_command(argv[1])) return usage_error("no command");
  Command c;
  if (int r = parse(argc, argv, c)) return r;
  // parse accepts --aspect only for --export, so the aspect height never replaces a --size. For
  // example, "--export A.MGR --aspect B.png" gives 640, 480 and -1.
  size = {c.width, c.aspect ? kAspectRows : c.height, c.depth};
  return 0;
}

}  // namespace painter
