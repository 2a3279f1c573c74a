// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Speed of the graphics operations in the painter's hot paths: a picture's worth of
// PutPixel calls and the five strips of a picture through GetImage and PutImage.
#include <benchmark/benchmark.h>

#include "formats/picture_files.h"
#include "platform/graphics.h"

static void BM_PutPixelPicture(benchmark::State& state) {
  gfx::InitGraph();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int y = 0; y < gfx::kHeight; ++y)
      for (int x = 0; x < gfx::kWidth; ++x) gfx::PutPixel(x, y, (x + y + frame) & 15);
    benchmark::DoNotOptimize(gfx::ChangeCount());
  }
  state.SetItemsProcessed(state.iterations() * gfx::kWidth * gfx::kHeight);
}
BENCHMARK(BM_PutPixelPicture);

static void BM_StripsGetPut(benchmark::State& state) {
  gfx::InitGraph();
  for (int y = 0; y < gfx::kHeight; ++y)
    for (int x = 0; x < gfx::kWidth; ++x) gfx::PutPixel(x, y, (x * 7 + y) & 15);
  formats::Strips strips;
  for (auto _ : state) {
    formats::get_strips(strips);
    formats::put_strips(strips);
  }
}
BENCHMARK(BM_StripsGetPut);

static void BM_BarFullScreen(benchmark::State& state) {
  gfx::InitGraph();
  int c = 0;
  for (auto _ : state) {
    gfx::SetFillStyle(++c & 15);
    gfx::Bar(0, 0, 639, 349);
  }
}
BENCHMARK(BM_BarFullScreen);

BENCHMARK_MAIN();
