// Program start for the graphics programs: the command line picks the display.
#include "platform/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"

namespace platform {

namespace {

void usage(std::FILE* to, const char* name) {
  std::fprintf(to,
               "Usage: %s [--script FILE]\n"
               "  without arguments  run in a window\n"
               "  --script FILE      run without a window, the input taken from FILE\n"
               "  --help             show this text\n",
               name);
}

void shut_down_display() { display::shutdown(); }

}  // namespace

int run_program(int argc, char** argv, const char* program_name, int (*body)()) {
  display::Script script;
  bool scripted = false;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    usage(stdout, program_name);
    return 0;
  }
  if (argc == 3 && std::string_view(argv[1]) == "--script") {
    std::string error;
    if (!display::load_script(argv[2], script, error)) {
      std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
      return display::kScriptFailed;
    }
    scripted = true;
  } else if (argc != 1) {
    usage(stderr, program_name);
    return 2;
  }
  // The window also closes when the program ends through exit().
  static bool registered = false;
  if (!registered) registered = std::atexit(shut_down_display) == 0;
  if (scripted) display::start_script(std::move(script), program_name);
  else display::start_window(program_name);
  const int status = display::finish(body());
  display::shutdown();
  return status;
}

}  // namespace platform
