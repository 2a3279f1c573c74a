// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// An icon file as the painter reads it at start-up and draws it on the main menu.
#include <cstddef>
#include <cstdint>

#include "formats/picture_files.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/painter_support.h"
#include "platform/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::painter_start();
  const std::string path = fuzz::put_file(formats::kIconFileName, {data, size});
  static formats::Icons icons;
  if (formats::read_icon_file(path, icons) != 0) return 0;
  static constexpr int kCorners[5][2] = {{47, 238}, {420, 138}, {296, 238}, {172, 138}, {545, 238}};
  for (int k = 0; k < formats::kIconRecords; ++k) gfx::PutImage(kCorners[k][0], kCorners[k][1], icons[k]);
  return 0;
}
