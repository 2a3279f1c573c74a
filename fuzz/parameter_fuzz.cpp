// A parameter file as the painter loads it (with a sound picture file), then what the
// painter does with the window and depth: the setup screen's texts and limits, the pixel
// grid, escape counts of every formula at a few pixels (reference and fast engine), the
// aspect correction and a zoom.
#include <cstddef>
#include <cstdint>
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
  std::vector<uint8_t> mask(640, 0);
  for (int x : {0, 1, 320, 638, 639}) mask[x] = 1;
  std::vector<int32_t> counts(640);
  for (int formula = 1; formula <= 4; ++formula) {
    for (int y : {0, 175, 349}) {
      for (int x : {0, 320, 639}) (void)escape_count(formula, depth, xs[x], ys[y]);
      engine::count_row(formula, depth, xs, ys[y], mask, counts);
    }
  }
  const Window old{pic.left, pic.up, pic.right, pic.down};
  (void)zoom_window(old, 100, 50, 320, 175);
  window_aspect_correction();
  return 0;
}
