// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's commands beside its interactive use, each writing a PNG file:
//   koldar --export PICTURE [--palette FILE.PAL] [--aspect] OUT.png
//   koldar --render PARAMETERS [--size WxH] [--depth N] [--palette FILE.PAL] OUT.png
// and the animations of colour_cycle.h (--cycle) and zoom_flight.h (--zoom).
#pragma once
#include <string_view>

namespace painter {

// Is the first argument one of the commands?
bool is_picture_command(std::string_view first_argument);

// Runs the command of argv[1]; the exit status: 0, 2 for a command line that cannot be
// used, or the I/O error code of a file that could not be read or written.
int run_picture_command(int argc, char** argv);

// The size of the picture that a command line asks for, read as run_picture_command
// reads the line but without running it: 0, or the exit status of a line that cannot
// be used (its message given). depth is -1 where the parameter file's depth counts.
struct PictureCommandSize {
  int width = 0, height = 0, depth = -1;
};
int read_picture_command(int argc, char** argv, PictureCommandSize& size);

// The usage lines of the commands, for the painter's help text.
extern const char* const kPictureCommandsUsage;

}  // namespace painter
