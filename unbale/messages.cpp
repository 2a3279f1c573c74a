// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The message forms. Every message goes to message_output; a new line is the
// system's own, LF.
#include "unbale/messages.h"

#include "platform/progress_bar.h"
#include "unbale/exit_codes.h"
#include "unbale/state.h"

namespace unbale {

void write_message(std::string_view text, bool name) {
  progress::clear_shown_bar();
  write_message_piece(options.message_output,
                      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), name);
}

void new_line() { write_message("\n"); }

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
  if (options.message_output == kConsoleHandle) options.message_output = 2;
  fatal_error(kExitWriteFailed, "Write error on standard output");
}

// Like standard output, the printer's failure is told on the standard error output, so
// that it is seen whatever standard output goes to.
void printer_failed(std::string_view device) {
  if (options.message_output == kConsoleHandle) options.message_output = 2;
  fatal_error(kExitWriteFailed, "Write error on printer: ", device);
}

void fatal_error(int exit_code, std::string_view text, std::string_view more) {
  // An output file keeps what has been written to it.
  end_member_outputs();
  new_line();
  report(text, more);
  throw ProgramEnd{exit_code, std::string(text) + std::string(more)};
}

}  // namespace unbale
