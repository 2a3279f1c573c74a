// The two message forms: "UNBALE: " and the texts, then CR LF; fatal_error also ends the
// program with an exit code.
#pragma once
#include <string_view>

namespace unbale {

void report(std::string_view text, std::string_view more = {});
[[noreturn]] void fatal_error(int exit_code, std::string_view text, std::string_view more = {});
// To message_output as it stands; a name with its control bytes made visible on a
// terminal.
void write_message(std::string_view text, bool name = false);
void new_line();  // CR LF to message_output
// A write to standard output failed: the program ends with exit code 7, its message on
// the standard error output.
[[noreturn]] void standard_output_failed();

// For running the archive loop inside a longer-lived process (the fuzz targets do):
// fatal_error calls the hook with the exit code instead of ending the process. The hook
// must not return; it throws or jumps. Null restores the normal end.
void set_exit_hook(void (*hook)(int exit_code));

}  // namespace unbale
