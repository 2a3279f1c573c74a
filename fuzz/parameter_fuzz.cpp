// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A parameter file as the painter loads it (with a sound picture file), then what the
// painter does with the window and depth: the setup screen's texts and limits, the pixel
// grid, escape counts of every formula at a few pixels, the aspect correction and a zoom.
// The fast engine's counts of those pixels, in every instruction set this processor has,
// must be the reference's: a difference aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/painter_support.h"
#include "painter/engine.h"
#include "painter/formulas.h"
#include "painter/save_load.h"
#include "painter/state.h"
#include "painter/value_text.h"
#include "painter/zoom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace painter;
  fuzz::painter_start();
  static const bool picture_written = [] {
    std::vector<uint8_t> picture(formats::kPictureFileBytes, 0);
    fuzz::put_file("F.MGR", picture);
    return true;
  }();
  (void)picture_written;
  fuzz::put_file("F.MDT", {data, size});
  pic = PictureState{};
  for (auto& strip : pic.strips) strip.assign(formats::kPictureRecordBytes, 0);
  pic.type_letter = 'M';
  load_picture_files("F");

  // At most a few thousand iterations a pixel, so that a run stays short; the counts of
  // deeper pictures take the same code paths.
  const int16_t depth = pic.depth > 2000 ? 2000 : pic.depth;
  for (double v : {pic.left, pic.up, pic.right, pic.down}) {
    (void)value_text(v);
    (void)bound_window_value(v);
    (void)painter_real(v);
    (void)rounded_limit(v, 9999);
  }
  const Grid g = pixel_grid(picture_window(), 640, 350, 0);
  const std::vector<double> xs = engine::grid_columns(g, 640);
  const std::vector<double> ys = engine::grid_rows(g, 350);
  static const std::vector<std::string> kernels = engine::kernels();
  constexpr int kColumns[] = {0, 1, 320, 638, 639};
  std::vector<uint8_t> mask(640, 0);
  for (int x : kColumns) mask[x] = 1;
  std::vector<int32_t> counts(640);
  for (int formula = 1; formula <= 4; ++formula) {
    for (int y : {0, 175, 349}) {
      int32_t reference[std::size(kColumns)];
      for (std::size_t i = 0; i < std::size(kColumns); ++i)
        reference[i] = escape_count(formula, depth, xs[kColumns[i]], ys[y]);
      for (const std::string& kernel : kernels) {
        engine::use_kernel(kernel);
        engine::count_row(formula, depth, xs, ys[y], mask, counts);
        for (std::size_t i = 0; i < std::size(kColumns); ++i) {
          if (counts[kColumns[i]] == reference[i]) continue;
          std::fprintf(stderr, "formula %d, depth %d, pixel (%d, %d): %s engine %d, reference %d\n",
                       formula, depth, kColumns[i], y, kernel.c_str(), counts[kColumns[i]], reference[i]);
          std::abort();
        }
      }
    }
  }
  engine::use_kernel(kernels.front());
  const Window old{pic.left, pic.up, pic.right, pic.down};
  (void)zoom_window(old, 100, 50, 320, 175);
  window_aspect_correction();
  return 0;
}
