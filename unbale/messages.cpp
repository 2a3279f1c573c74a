// The message forms. Every message goes to message_output; a new line is CR LF.
#include "unbale/messages.h"

#include "unbale/state.h"

namespace unbale {

void write_message(std::string_view text) {
  write_to(options.message_output,
           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void new_line() { write_message("\r\n"); }

void report(std::string_view text, std::string_view more) {
  write_message("UNBALE: ");
  write_message(text);
  write_message(more);
  new_line();
}

void fatal_error(int exit_code, std::string_view text, std::string_view more) {
  // An output file keeps what has been written to it.
  if (target.output_file_open) {
    dos::close(target.output_handle);
    target.output_file_open = false;
  }
  new_line();
  report(text, more);
  throw ProgramEnd{exit_code};
}

}  // namespace unbale
