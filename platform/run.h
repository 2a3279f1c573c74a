// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Program start for the graphics programs: picks the display from the command line
// (a window, or "--script FILE" without one) and runs the program's body.
#pragma once

namespace platform {

// Handles "-h" or "--help", "--version" and "--script FILE"; any other argument is named
// in a message and refused with the usage text (status 2). Returns the exit status of the
// body or of the display. more_usage, when given, follows the usage text: the program's
// other commands.
int run_program(int argc, char** argv, const char* program_name, int (*body)(),
                const char* more_usage = nullptr);

}  // namespace platform
