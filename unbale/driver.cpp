// The extraction driver: the output target of a member, the overwrite question, the
// decoding with its CRC check, the disk-call scan and the paged console display.
#include <cstring>

#include "unbale/console.h"
#include "unbale/io.h"
#include "unbale/listing.h"
#include "unbale/messages.h"
#include "unbale/methods.h"
#include "unbale/state.h"

namespace unbale {

std::string output_path;
dos::Handle output_handle = kNoHandle;
bool output_file_open = false;
uint8_t disk_call_flags = 0;
int page_column = 0;
int page_line = 0;
bool skip_display = false;

std::string printer_name();
bool printer_ready();

namespace {

constexpr uint8_t kEsc = 0x1B;

const char* progress_text(int method) {
  switch (method) {
    case 3: return " un-Packing: ";
    case 4: return "unSqueezing: ";
    case 5:
    case 6: return "uncrunching: ";
    case 8: return "unCrunching: ";
    case 9: return "unSquashing: ";
    default: return " Extracting: ";
  }
}

// A member name is written only as a plain file name in the output folder: never with
// a path, a drive, a wildcard or a control character, and never as "." or "..".
bool plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c < 0x20 || c == 0x7F) return false;
  return true;
}

void write_bytes(std::string_view text) { write_message(text); }
void write_name(std::string_view name) { write_message(name, true); }

void pass_over(const char* message = nullptr) {
  if (message != nullptr) {
    report(message, output_path);
    exit_status = 1;
  }
  skip_member();
}

// Waits for y or n (either case); the end of the answers counts as n.
bool ask_overwrite() {
  write_bytes("Warning!  file ");
  write_name(output_path);
  write_bytes(" already exists!  overwrite (y/n)? ");
  char answer = 'n';
  for (;;) {
    const int key = read_key();
    if (key == kNoKey) break;
    const int folded = key | 0x20;
    if (folded == 'y' || folded == 'n') {
      answer = char(folded);
      break;
    }
  }
  write_bytes(std::string_view(&answer, 1));
  new_line();
  return answer == 'y';
}

// The file that the member would replace, found whatever its case; a directory is none.
// One look at the folder's names serves all its members.
bool existing_file(uint16_t& date, uint16_t& time) {
  uint8_t attributes;
  if (dos::file_date(dos::existing_case(output_path), attributes, date, time) != dos::kOk) return false;
  return !(attributes & dos::kDirectory);
}

void disk_call_warning(const char* kind) {
  write_bytes("UNBALE:  Warning!  file ");
  write_name(member_header.name);
  write_bytes(" appears to use ");
  write_bytes(kind);
  write_bytes(" direct disk calls!!");
  new_line();
}

// The input is left right behind the member's packed data.
void finish_member_input(bool overran) {
  if (overran)
    skip_input(-1);
  else if (packed_left > 0)
    skip_input(packed_left);
}

}  // namespace

Decoded decode_member() {
  const MemberHeader& m = member_header;
  member_crc = 0;
  member_length = 0;
  disk_call_flags = 0;
  packed_left = m.packed_size;
  if (m.packed_size != 0) {
    repeat_pending = false;
    output_start = output_pos = 2;
    output_block[1] = 0;
    if (password_given) key_pos = 0;
    apply_password();
    bool overran = false;
    switch (m.method) {
      case 2: copy_stored(); break;
      case 3: copy_packed(); break;
      case 4:
        if (!read_decode_tree()) {
          report(m.name, " has an invalid decode tree.");
          key_pos = -1;
          skip_input(int64_t(m.packed_size) - int64_t(tree_bytes_read));
          if (output_mode == kExtract) discard_output_file();
          ++error_count;
          exit_status = 1;
          return Decoded::abandoned;
        }
        overran = tree_bytes_read > m.packed_size;
        unsqueeze();
        break;
      case 5: uncrunch_hashed(false); break;
      case 6: uncrunch_hashed(true); break;
      case 8:
        output_start = output_pos = 8194;
        output_block[8193] = 0;
        output_limit -= 4096;
        uncrunch_dynamic(12);
        output_limit += 4096;
        break;
      case 9:
        output_start = output_pos = 8194;
        output_block[8193] = 0;
        uncrunch_dynamic(13);
        break;
    }
    flush_output();
    key_pos = -1;
    finish_member_input(overran);
  }
  // A length other than the header's fails like a wrong CRC: bytes of zero decode
  // without changing a CRC of 0, so a CRC alone could pass a member with a tail of them.
  if (member_crc != m.stored_crc || member_length != m.unpacked_size) {
    write_bytes("UNBALE:  Warning!  file ");
    write_name(m.name);
    write_bytes(" fails CRC check.");
    new_line();
    ++error_count;
    exit_status = 1;
  } else if (test_mode) {
    write_bytes("Ok");
    new_line();
  }
  if (disk_call_flags & 1) disk_call_warning("BIOS");
  if (disk_call_flags & 2) disk_call_warning("DOS");
  return Decoded::done;
}

void process_member() {
  const MemberHeader& m = member_header;
  const std::string name = m.name;
  member_found = true;
  switch (output_mode) {
    case kConsole:
      page_line = 2;
      page_column = 0;
      skip_display = false;
      output_handle = kConsoleHandle;
      output_path = "<to console> " + name;
      break;
    case kPrinter:
      output_handle = kPrinterHandle;
      output_path = "<to printer> " + name;
      break;
    case kList:
      list_member();
      skip_member();
      return;
    default:
      output_path = test_mode ? name : output_dir + name;
  }
  if (m.method == 7 || m.method > 9) {
    report("Unknown compression method for: ", output_path);
    ++error_count;
    exit_status = 1;
    skip_member();
    return;
  }
  const bool to_file = output_mode == kExtract && !test_mode;
  if (to_file && !plain_file_name(name)) {
    ++error_count;
    pass_over("Can't create: ");
    return;
  }
  uint16_t date, time;
  if (to_file && existing_file(date, time)) {
    if (newer_only) {
      if (!(date < m.file_date || (date == m.file_date && time < m.file_time))) {
        skip_member();
        return;
      }
    } else if (!no_prompt && !ask_overwrite()) {
      write_name(output_path);
      write_bytes(" not extracted.");
      new_line();
      skip_member();
      return;
    }
  }
  if (test_mode) {
    write_bytes("Testing: ");
    write_name(output_path);
    if (output_path.size() < 14) write_bytes(std::string(14 - output_path.size(), ' '));
    output_path = "NUL";
  } else {
    write_bytes(progress_text(m.method));
    write_name(output_path);
    new_line();
  }
  if (output_mode == kConsole) new_line();
  if (output_mode == kExtract) {
    // The null device of test mode is opened; a member named NUL is a file like any other.
    const int created = test_mode ? dos::open(output_path, dos::kWrite, output_handle)
                                  : dos::create(output_path, output_handle);
    if (created != dos::kOk) {
      output_handle = kNoHandle;
      pass_over("Can't create: ");
      return;
    }
    output_file_open = true;
  }
  if (output_mode == kPrinter && !printer_ready()) {
    report("Can't create: ", output_path + " - no printer at " + printer_name());
    exit_status = 1;
    skip_member();
    return;
  }
  if (decode_member() == Decoded::abandoned) return;
  if (output_mode == kPrinter && !raw_printer) {
    static const uint8_t kFormFeed[2] = {0x0C, 0x0D};
    write_to(kPrinterHandle, kFormFeed);
  }
  if (output_mode == kExtract) {
    dos::set_file_time(output_handle, m.file_date, m.file_time);
    output_file_open = false;
    // The file takes its name only now; when that name became something else meanwhile,
    // or a file of that name appeared where there was none, that one stays.
    if (dos::close(output_handle) != dos::kOk) {
      report("Can't create: ", output_path);
      exit_status = 1;
    }
  }
  if (output_mode == kConsole) {
    new_line();
    if (paged && !skip_display && (page_column != 0 || page_line != 0)) {
      write_bytes("End Of File: Press any key to continue");
      read_key();
      write_bytes("\r" + std::string(38, ' ') + "\r");
    }
  }
}

// Flags "int 13h" (BIOS disk) and "int 26h" (absolute disk write) in the output, unless
// the bytes behind show the common harmless forms: 0xCD 0x13 0x80 0x6A, or a byte of
// 0x60 to 0x6F behind the interrupt number.
void disk_call_scan(const uint8_t* data, std::size_t length) {
  std::size_t i = 0;
  while (i + 1 < length) {
    const void* hit = std::memchr(data + i, 0xCD, length - 1 - i);
    if (hit == nullptr) break;
    const std::size_t k = std::size_t(static_cast<const uint8_t*>(hit) - data);
    const std::size_t behind = length - 1 - k;
    const uint8_t number = data[k + 1];
    int bit = -1;
    if (number == 0x13) {
      if (!(behind >= 3 && data[k + 2] == 0x80 && data[k + 3] == 0x6A)) bit = 0;
    } else if (number == 0x26) {
      bit = 1;
    }
    if (bit >= 0 && !(behind >= 2 && data[k + 2] >= 0x60 && data[k + 2] <= 0x6F))
      disk_call_flags |= uint8_t(1 << bit);
    i = k + 1;
  }
}

void paged_display(std::span<const uint8_t> block) {
  if (skip_display) return;
  std::string shown;
  auto show = [&] {
    write_to(kConsoleHandle, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(shown.data()), shown.size()));
    shown.clear();
  };
  for (std::size_t i = 0; i < block.size(); ++i) {
    const uint8_t b = block[i];
    if (b == 0x1A) continue;
    shown += char(b);
    if (b == '\r') {
      page_column = 0;
    } else if (b == '\n') {
      ++page_line;
    } else if (++page_column == 80) {
      page_column = 0;
      ++page_line;
    }
    if (page_line < 24) continue;
    show();
    write_bytes("\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file");
    int key;
    do key = read_key();
    while (key != '\r' && key != kEsc && key != ' ' && key != kNoKey);
    write_bytes("\r" + std::string(64, ' ') + "\r");
    if (key == kEsc || key == kNoKey) {
      skip_display = true;
      return;
    }
    page_column = 0;
    page_line = key == ' ' ? 0 : 23;
  }
  show();
}

}  // namespace unbale
