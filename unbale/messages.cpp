// The message forms. Every message goes to message_output; a new line is CR LF.
#include "unbale/messages.h"

#include <cstdlib>

#include "unbale/state.h"

namespace unbale {

namespace {
void (*exit_hook)(int) = nullptr;
}

void set_exit_hook(void (*hook)(int exit_code)) { exit_hook = hook; }

void write_message(std::string_view text, bool name) {
  write_to(message_output, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
           name);
}

void new_line() { write_message("\r\n"); }

// The texts of a report hold names (of members, files, archives); the fixed texts have no
// control bytes, so both are written as names.
void report(std::string_view text, std::string_view more) {
  write_message("UNBALE: ");
  write_message(text, true);
  write_message(more, true);
  new_line();
}

// Standard output cannot carry the message about itself: it goes to the standard error
// output, unless the messages were silenced.
void standard_output_failed() {
  if (message_output == kConsoleHandle) message_output = 2;
  fatal_error(7, "Write error on standard output");
}

void fatal_error(int exit_code, std::string_view text, std::string_view more) {
  // An output file keeps what has been written to it.
  if (output_file_open) {
    dos::close(output_handle);
    output_file_open = false;
  }
  new_line();
  report(text, more);
  restore_printer();
  if (exit_hook != nullptr) exit_hook(exit_code);
  std::exit(exit_code);
}

}  // namespace unbale
