// A test program for the window display: draws a screen, then writes the code of every
// key that ReadKey delivers to its standard output, one number a line, until "q".
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  return platform::run_program(argc, argv, "display_probe", echo_keys);
}
