// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A picture file as the painter loads it (with a sound parameter file) and shows it, and
// as the slideshow reads and shows it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/picture_files.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/painter_support.h"
#include "painter/save_load.h"
#include "painter/state.h"
#include "platform/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace painter;
  fuzz::painter_start();
  static const bool parameters_written = [] {
    formats::Parameters p{-0.7, -1.2, 2.3, 1.2, 32};
    const auto record = formats::encode_parameters(p);
    fuzz::put_file("F.MDT", record);
    return true;
  }();
  (void)parameters_written;
  fuzz::put_file("F.MGR", {data, size});
  pic.type_letter = 'M';
  load_picture_files("F");
  formats::put_strips(pic.strips);

  formats::Strips buffers;
  if (formats::read_picture_records("F.MGR", buffers) == 0)
    formats::put_strips(buffers);
  // A block drawn anywhere on the screen, as a strip image is placed.
  gfx::PutImage(-3, 349, pic.strips[0]);
  return 0;
}
