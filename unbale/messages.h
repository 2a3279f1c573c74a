// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The two message forms: "UNBALE: " and the texts, then a new line; fatal_error also ends the
// program with an exit code.
#pragma once
#include <string>
#include <string_view>

namespace unbale {

// How every end of the program before the normal one travels to unbale_main, which
// turns it into the exit status: a fatal error, the help, the information text, "-zz".
struct ProgramEnd {
  int exit_code;
  std::string message;  // the text of a fatal error, for a run that goes on (collection.h)
};

void report(std::string_view text, std::string_view more = {});
[[noreturn]] void fatal_error(int exit_code, std::string_view text, std::string_view more = {});
// To message_output as it stands; a name with its control bytes made visible on a
// terminal.
void write_message(std::string_view text, bool name = false);
void new_line();  // LF, the system's new line, to message_output
// A write to standard output, or to the printer (named by device), failed: the program
// ends with exit code 7, its message on the standard error output.
[[noreturn]] void standard_output_failed();
[[noreturn]] void printer_failed(std::string_view device);

}  // namespace unbale
