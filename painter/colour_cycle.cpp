// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/colour_cycle.h"

#include <string>
#include <vector>

#include "painter/animation_gif.h"
#include "painter/command_support.h"
#include "painter/picture_render.h"
#include "painter/show_menu.h"
#include "painter/state.h"
#include "platform/dos.h"

namespace painter {

namespace {

struct CycleCommand {
  int mode = kShowIn;
  std::string picture, palette, output;
  bool aspect = false;
  int delay = (kShowStepPause + 5) / 10;  // hundredths: the Show's own pause
};

// Returns 0 with c filled in, or the exit status of a report already printed. Options may stand
// before, between or after the three plain words, and a repeated option keeps its last value.
int parse(int argc, char** argv, CycleCommand& c) {
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--palette") {
      if (!has_value) return usage_error("--palette needs a palette file");
      c.palette = argv[++i];
    } else if (a == "--aspect") {
      c.aspect = true;
    } else if (a == "--delay") {
      // A missing value becomes an empty string, which parse_delay refuses, so one message serves
      // both a missing and a bad number.
      const std::string v = has_value ? argv[++i] : "";
      if (!parse_delay(v, c.delay))
        return usage_error("--delay needs milliseconds from " + std::to_string(kLeastDelayMs) + " to " +
                           std::to_string(kMostDelayMs) + (v.empty() ? "" : " (not '" + v + "')"));
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown argument '" + a + "' for --cycle");
    } else {
      files.push_back(a);
    }
  }
  // The count is tested first because files[0] may not exist.
  if (files.size() != 3 || (files[0] != "in" && files[0] != "out"))
    return usage_error("--cycle needs in or out, a picture file and the name of the GIF file to write");
  c.mode = files[0] == "in" ? kShowIn : kShowOut;
  c.picture = files[1];
  c.output = files[2];
  if (!formula_of_file(c.picture, "GR"))
    return usage_error(c.picture + " is not a picture file (.MGR, .KGR, .GGR or .ZGR)");
  if (!ends_in(c.output, ".gif")) return usage_error(c.output + " is not the name of a GIF file (NAME.gif)");
  return 0;
}

}  // namespace

std::array<std::array<uint32_t, 16>, kCycleFrames> cycle_colours(const gfx::Palette& palette, int mode) {
  // The Show starts from the screen the menu leaves: the graphics mode's own palette.
  gfx::InitGraph();
  pic.current_palette = palette;
  // Blank strips are enough, since the loop below reads back palette codes and no pixels. Whatever
  // pic.strips and pic.current_palette held before is overwritten.
  for (auto& strip : pic.strips) strip.assign(formats::kPictureRecordBytes, 0);
  show_screen();
  std::array<std::array<uint32_t, 16>, kCycleFrames> frames{};
  // The colours are noted before each step, so frame 0 is the untouched starting screen and the
  // step made after frame 14 is never recorded.
  for (int k = 0; k < kCycleFrames; ++k) {
    uint8_t codes[16];
    gfx::HardwarePalette(codes);
    for (int e = 0; e < 16; ++e) frames[k][e] = gfx::EgaToRgb(codes[e]);
    animation_step(mode);
  }
  return frames;
}

// Arguments, picture and palette are all read before the output is begun, so a failure in them
// leaves an existing GIF alone.
int run_cycle_command(int argc, char** argv) {
  CycleCommand c;
  if (int r = parse(argc, argv, c)) return r;
  formats::Strips strips;
  if (int r = formats::read_picture_records(c.picture, strips)) return io_error(r, kReading, c.picture);
  gfx::Palette palette;
  if (int r = read_command_palette(c.palette, palette)) return r;
  // One set of pixels serves all the frames; only the 16 colours differ from frame to frame.
  const std::vector<uint8_t> pixels = picture_pixels(strips);
  const auto colours = cycle_colours(palette, c.mode);
  const int height = c.aspect ? kAspectRows : gfx::kHeight;

  OutputFile out;
  if (int r = out.begin(c.output)) return io_error(r, kWriting, c.output);
  AnimationGif gif;
  // The sink holds a reference to out, so out is declared before gif and outlives it.
  bool ok = gif.start([&out](std::span<const uint8_t> bytes) { return out.write(bytes); }, gfx::kWidth,
                      height, 0);
  for (int k = 0; ok && k < kCycleFrames; ++k) {
    ok = gif.begin_frame(colours[k], c.delay);
    for (int i = 0; ok && i < height; ++i) {
      // With 350 screen rows, picture rows 0, 1, 2 and 3 show screen rows 0, 1, 1 and 2, and row
      // 479 shows row 349.
      const int row = c.aspect ? aspect_screen_row(i) : i;
      ok = gif.write_row(std::span<const uint8_t>(pixels).subspan(std::size_t(row) * gfx::kWidth, gfx::kWidth));
    }
  }
  ok = ok && gif.finish();
  if (int r = out.finish(ok, gif.sink_error())) return io_error(r, kWriting, c.output);
  return 0;
}

}  // namespace painter
