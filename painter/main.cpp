// koldar, the fractal painter.
#include "painter/main_menu.h"
#include "platform/run.h"

int main(int argc, char** argv) {
  return platform::run_program(argc, argv, "koldar", painter::run_painter);
}
