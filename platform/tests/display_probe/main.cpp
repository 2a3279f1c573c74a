// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A test program for the window display: draws a screen, then writes the code of every
// key that ReadKey delivers to its standard output, one number a line, until "q". With
// PROBE_ROWS in its environment it paints instead the screen's rows one by one, yellow
// over blue, as a drawing pass does (busy between rows, ShowFrame and KeyPressed after
// each), then waits for a key.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/run.h"

namespace {

int echo_keys() {
  gfx::InitGraph();
  gfx::SetFillStyle(1);
  gfx::Bar(0, 0, 639, 349);
  // Opens the window, then reads nothing for a while: the test types more keys than the
  // keyboard buffer holds meanwhile, and every one of them must still arrive in order.
  crt::KeyPressed();
  crt::Delay(3000);
  for (;;) {
    while (!crt::KeyPressed()) {
    }
    const unsigned code = crt::ReadKey();
    std::printf("%u\n", code);
    std::fflush(stdout);
    if (code == 'q') return 0;
  }
}

int paint_rows() {
  gfx::InitGraph();
  gfx::SetFillStyle(1);
  gfx::Bar(0, 0, 639, 349);
  crt::KeyPressed();
  gfx::SetColor(14);
  for (int y = 0; y < 350; ++y) {
    gfx::Line(0, y, 639, y);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < end) {
    }
    crt::ShowFrame();
    crt::KeyPressed();
  }
  while (!crt::KeyPressed()) {
  }
  crt::ReadKey();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return platform::run_program(argc, argv, "display_probe",
                               std::getenv("PROBE_ROWS") ? paint_rows : echo_keys);
}
