// The extraction driver: the output target of a member, the overwrite question, the
// decoding with its CRC check, the disk-call scan and the paged console display.
#include <cstring>

#include "unbale/console.h"
#include "unbale/io.h"
#include "unbale/listing.h"
#include "unbale/messages.h"
#include "unbale/methods.h"
#include "unbale/runs.h"
#include "unbale/safe_names.h"
#include "unbale/state.h"

namespace unbale {

Target target;
Tally tally;

namespace {

constexpr uint8_t kEsc = 0x1B;

void write_name(std::string_view name) { write_message(name, true); }

void pass_over(const char* message = nullptr) {
  if (message != nullptr) {
    report(message, target.output_path);
    tally.member_not_written();
  }
  skip_member();
}

// Waits for y or n (either case); the end of the answers counts as n.
bool ask_overwrite() {
  write_message("Warning!  file ");
  write_name(target.output_path);
  write_message(" already exists!  overwrite (y/n)? ");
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
  write_message(std::string_view(&answer, 1));
  new_line();
  return answer == 'y';
}

// The file that the member would replace, found whatever its case; a directory is none.
// One look at the folder's names serves all its members.
bool existing_file(uint16_t& date, uint16_t& time) {
  uint8_t attributes;
  if (dos::file_date(dos::existing_case(target.output_path), attributes, date, time) != dos::kOk) return false;
  return !(attributes & dos::kDirectory);
}

void disk_call_warning(const char* kind) {
  write_message("UNBALE:  Warning!  file ");
  write_name(archive.member_header.name);
  write_message(" appears to use ");
  write_message(kind);
  write_message(" direct disk calls!!");
  new_line();
}

}  // namespace

Decoded decode_member() {
  const MemberHeader& m = archive.member_header;
  member = Member{};
  member.packed_left = m.packed_size;
  if (m.packed_size != 0) {
    const Method& method = method_info(m.method);
    output.output_start = output.output_pos = method.output_start;
    output.output_block[method.output_start - 1] = 0;
    if (options.password_given) member.key_pos = 0;
    apply_password();
    const Decoder decode = options.plain_decoders ? method.decode_plain : method.decode;
    if (decode() == Decoded::abandoned) {
      report(m.name, " has an invalid decode tree.");
      if (options.output_mode == kExtract) discard_output_file();
      tally.member_failed();
      return Decoded::abandoned;
    }
    flush_output();
    member.key_pos = -1;
    // The input is left right behind the member's packed data.
    if (member.packed_left > 0) skip_input(member.packed_left);
  }
  // Output ends at the header's length; a member that comes out shorter fails like a
  // wrong CRC: bytes of zero do not change a CRC of 0, so a CRC alone could pass a
  // member that lacks a tail of them.
  if (member.member_crc != m.stored_crc || member.member_length != m.unpacked_size) {
    write_message("UNBALE:  Warning!  file ");
    write_name(m.name);
    write_message(" fails CRC check.");
    new_line();
    tally.member_failed();
  } else if (options.test_mode) {
    write_message("Ok");
    new_line();
  }
  if (member.disk_call_flags & 1) disk_call_warning("BIOS");
  if (member.disk_call_flags & 2) disk_call_warning("DOS");
  return Decoded::done;
}

namespace {

// The target of a member that is decoded (not in list mode), and the path its messages
// name.
void choose_target(const std::string& name) {
  switch (options.output_mode) {
    case kConsole:
      target.page_line = 2;
      target.page_column = 0;
      target.skip_display = false;
      target.output_handle = kConsoleHandle;
      target.output_path = "<to console> " + name;
      break;
    case kPrinter:
      target.output_handle = kPrinterHandle;
      target.output_path = "<to printer> " + name;
      break;
    default:
      target.output_path = options.test_mode ? name : options.output_dir + name;
  }
}

// An existing file of the member's name is kept when it is not older than the member
// (option N) or when the user says no; true when it is kept.
bool keep_existing_file(const MemberHeader& m) {
  uint16_t date, time;
  if (!existing_file(date, time)) return false;
  if (options.newer_only) return !(date < m.file_date || (date == m.file_date && time < m.file_time));
  if (options.no_prompt || ask_overwrite()) return false;
  write_name(target.output_path);
  write_message(" not extracted.");
  new_line();
  return true;
}

void write_progress(const MemberHeader& m) {
  if (options.test_mode) {
    write_message("Testing: ");
    write_name(target.output_path);
    if (target.output_path.size() < 14) write_message(std::string(14 - target.output_path.size(), ' '));
    target.output_path = "NUL";
  } else {
    write_message(method_info(m.method).progress_text);
    write_name(target.output_path);
    new_line();
  }
  if (options.output_mode == kConsole) new_line();
}

// Creates the output file (the null device in test mode); false when the member is
// passed over instead.
bool open_target() {
  if (options.output_mode == kExtract) {
    // The null device of test mode is opened; a member named NUL is a file like any other.
    const int created = options.test_mode ? dos::open(target.output_path, dos::kWrite, target.output_handle)
                                          : dos::create(target.output_path, target.output_handle);
    if (created != dos::kOk) {
      target.output_handle = kNoHandle;
      pass_over("Can't create: ");
      return false;
    }
    target.output_file_open = true;
  }
  if (options.output_mode == kPrinter && !target.printer_open) {
    report("Can't create: ", target.output_path + " - no printer at " + printer_name());
    tally.member_not_written();
    skip_member();
    return false;
  }
  return true;
}

// A date field of 0 (day 0 of month 0 of 1980, common in CP/M archives) names no day;
// such a member gets the earliest moment a DOS date holds, 1980-01-01 00:00.
constexpr uint16_t kEarliestDosDate = (1 << 5) | 1;

void close_target(const MemberHeader& m) {
  if (options.output_mode == kPrinter && !options.raw_printer) {
    static const uint8_t kFormFeed[2] = {0x0C, 0x0D};
    write_to(kPrinterHandle, kFormFeed);
  }
  if (options.output_mode == kExtract) {
    if (m.file_date == 0)
      dos::set_file_time(target.output_handle, kEarliestDosDate, 0);
    else
      dos::set_file_time(target.output_handle, m.file_date, m.file_time);
    target.output_file_open = false;
    // The file takes its name only now; when that name became something else meanwhile,
    // or a file of that name appeared where there was none, that one stays.
    if (dos::close(target.output_handle) != dos::kOk) {
      report("Can't create: ", target.output_path);
      tally.member_not_written();
    }
  }
  if (options.output_mode == kConsole) {
    new_line();
    if (options.paged && !target.skip_display && (target.page_column != 0 || target.page_line != 0)) {
      write_message("End Of File: Press any key to continue");
      read_key();
      write_message("\r" + std::string(38, ' ') + "\r");
    }
  }
}

}  // namespace

void process_member() {
  const MemberHeader& m = archive.member_header;
  const std::string name = m.name;
  tally.member_found = true;
  if (options.output_mode == kList) {
    list_member();
    skip_member();
    return;
  }
  choose_target(name);
  if (method_info(m.method).decode == nullptr) {
    report("Unknown compression method for: ", target.output_path);
    tally.member_failed();
    skip_member();
    return;
  }
  const bool to_file = options.output_mode == kExtract && !options.test_mode;
  // A name that is no plain file name here (a CP/M "P/R.SUB", a user area "B0:NAME",
  // "..") is written under its safe form, in the output folder like any other.
  const std::string file_name = to_file ? safe_member_name(name) : name;
  if (file_name != name) target.output_path = options.output_dir + file_name;
  if (to_file && keep_existing_file(m)) {
    skip_member();
    return;
  }
  if (file_name != name) report(name, " saved as " + file_name);
  write_progress(m);
  if (!open_target()) return;
  if (decode_member() == Decoded::abandoned) return;
  close_target(m);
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
      member.disk_call_flags |= uint8_t(1 << bit);
    i = k + 1;
  }
}

void paged_display(std::span<const uint8_t> block) {
  if (target.skip_display) return;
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
      target.page_column = 0;
    } else if (b == '\n') {
      ++target.page_line;
    } else if (++target.page_column == 80) {
      target.page_column = 0;
      ++target.page_line;
    }
    if (target.page_line < 24) continue;
    show();
    write_message("\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file");
    int key;
    do key = read_key();
    while (key != '\r' && key != kEsc && key != ' ' && key != kNoKey);
    write_message("\r" + std::string(64, ' ') + "\r");
    if (key == kEsc || key == kNoKey) {
      target.skip_display = true;
      return;
    }
    target.page_column = 0;
    target.page_line = key == ' ' ? 0 : 23;
  }
  show();
}

}  // namespace unbale
