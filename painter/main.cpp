// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// koldar, the fractal painter, and its commands that write PNG files.
#include "painter/main_menu.h"
#include "painter/picture_commands.h"
#include "platform/run.h"

int main(int argc, char** argv) {
  if (argc >= 2 && painter::is_picture_command(argv[1])) return painter::run_picture_command(argc, argv);
  return platform::run_program(argc, argv, "koldar", painter::run_painter,
                               painter::kPictureCommandsUsage);
}
