// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A palette file as the painter loads it and applies it (size byte from the interface,
// as the drawing passes do), and as the slideshow reads and applies it whole.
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
  fuzz::put_file("F.PAL", {data, size});
  load_palette_file("F");
  gfx::Palette applied = pic.current_palette;
  gfx::Palette on_screen;
  gfx::GetPalette(on_screen);
  applied.size = on_screen.size;
  gfx::SetAllPalette(applied);

  gfx::Palette slide{};
  if (formats::read_palette_record("F.PAL", slide) == 0) gfx::SetAllPalette(slide);
  gfx::SetAllPalette(pic.current_palette);
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  for (int i = 0; i < 16; ++i) {
    (void)gfx::EgaToRgb(codes[i]);
    (void)gfx::EgaToRgb(pic.current_palette.colors[i]);
  }
  gfx::InitGraph();
  return 0;
}
