// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Program start for the graphics programs: the command line picks the display.
#include "platform/run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"
#include "platform/dos.h"

namespace platform {

namespace {

constexpr int kBadArguments = 2;

void usage(std::FILE* to, const char* name, const char* more_usage) {
  std::fprintf(to,
               "Usage: %s [--script FILE]\n"
               "  without arguments  run in a window\n"
               "  --script FILE      run without a window, the input taken from FILE\n"
               "  -h, --help         show this text\n"
               "  --version          show the program's version\n",
               name);
  if (more_usage) std::fputs(more_usage, to);
}

// A command line that cannot be run: what is wrong with it, then the usage.
int refuse(const char* name, const char* more_usage, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", name, what.c_str());
  usage(stderr, name, more_usage);
  return kBadArguments;
}

void shut_down_display() { display::shutdown(); }

}  // namespace

int run_program(int argc, char** argv, const char* program_name, int (*body)(),
                const char* more_usage) {
  dos::prepare_process();
  const char* script_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      usage(stdout, program_name, more_usage);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", program_name, KOLDAR_VERSION);
      return 0;
    }
    if (arg == "--script") {
      if (script_path != nullptr) return refuse(program_name, more_usage, "only one '--script FILE'");
      if (i + 1 == argc) return refuse(program_name, more_usage, "'--script' needs a FILE");
      script_path = argv[++i];
      continue;
    }
    return refuse(program_name, more_usage, "unknown argument '" + std::string(arg) + "'");
  }

  display::Script script;
  if (script_path != nullptr) {
    std::string error;
    if (!display::load_script(script_path, script, error)) {
      std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
      return display::kScriptFailed;
    }
  }
  // The window also closes when the program ends through exit().
  static bool registered = false;
  if (!registered) registered = std::atexit(shut_down_display) == 0;
  if (script_path != nullptr) display::start_script(std::move(script), program_name);
  else display::start_window(program_name);
  const int status = display::finish(body());
  display::shutdown();
  return status;
}

}  // namespace platform
