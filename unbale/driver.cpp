// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extraction driver: the output target of a member, the overwrite question, and the
// decoding with its CRC check.
#include <cstring>

#include "unbale/console.h"
#include "unbale/exit_codes.h"
#include "unbale/io.h"
#include "unbale/listing.h"
#include "unbale/messages.h"
#include "unbale/methods.h"
#include "unbale/runs.h"
#include "unbale/packed_input.h"
#include "unbale/queued_files.h"
#include "unbale/safe_names.h"
#include "unbale/state.h"

namespace unbale {

Target target;
Tally tally;

namespace {

// A member that goes to a new file of a free name and is small: its bytes are gathered in
// memory and its file is finished off the main thread (queued_files.h).
struct HeldMember {
  bool active = false;
  std::vector<uint8_t> bytes;
};
HeldMember held_member;

void write_name(std::string_view name) { write_message(name, true); }

// Failures of files finished off the main thread, told after the member's own messages:
// a member not created, or a full disk, which ends the program as it does for any member.
void report_late_failures(const std::vector<QueuedFailure>& failures) {
  const QueuedFailure* disk_full = nullptr;
  for (const QueuedFailure& f : failures) {
    if (f.kind == LateFailure::write) {
      if (disk_full == nullptr) disk_full = &f;
      continue;
    }
    report("Can't create: ", f.path);
    tally.member_not_written();
  }
  if (disk_full != nullptr) fatal_error(kExitWriteFailed, "Disk full file: ", disk_full->path);
}

void pass_over(const char* message = nullptr) {
  if (message != nullptr) {
    report(message, target.output.path);
    tally.member_not_written();
  }
  skip_member();
}

// Waits for y or n (either case); the end of the answers counts as n.
bool ask_overwrite() {
  write_message("Warning!  file ");
  write_name(target.output.path);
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
  if (dos::existing_file_date(target.output.path, attributes, date, time) != dos::kOk) return false;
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

namespace {

// Leaves the input right behind the member's packed data: by a seek when a squeezed tree
// was read from behind it.
void leave_member(const PackedInput& in) {
  archive.key_pos = -1;
  if (in.overran)
    skip_input(-1);
  else if (archive.packed_left > 0)
    skip_input(archive.packed_left);
}

}  // namespace

MemberDecoded decode_member() {
  const MemberHeader& m = archive.member_header;
  MemberOutput& out = target.output;
  archive.packed_left = m.packed_size;
  archive.key_pos = -1;
  out.disk_call_flags = 0;
  out.last_byte = 0;
  MemberDecoded result;
  if (m.packed_size != 0) {
    const Method& method = method_info(m.method);
    if (options.password_given) archive.key_pos = 0;
    apply_password();
    PackedInput in = archive_input();
    RunWriter writer(output_block.data, output_block.limit, method.output_start, m.unpacked_size, out);
    const Decoder decode = options.plain_decoders ? method.decode_plain : method.decode;
    const Decoded verdict = decode(in, writer);
    end_archive_input(in);
    if (verdict == Decoded::table_overflow) fatal_error(kExitTableOverflow, "Internal table overflow");
    if (verdict == Decoded::abandoned) {
      leave_member(in);
      report(m.name, " has an invalid decode tree.");
      if (options.output_mode == kExtract) discard_output_file(out);
      tally.member_failed();
      result.verdict = Decoded::abandoned;
      return result;
    }
    writer.flush();
    leave_member(in);
    result.crc = writer.crc;
    result.length = writer.flushed;
  }
  report_check(result);
  return result;
}

void report_check(const MemberDecoded& result) {
  const MemberHeader& m = archive.member_header;
  const MemberOutput& out = target.output;
  // Output ends at the header's length; a member that comes out shorter fails like a
  // wrong CRC: bytes of zero do not change a CRC of 0, so a CRC alone could pass a
  // member that lacks a tail of them.
  if (result.crc != m.stored_crc || result.length != m.unpacked_size) {
    write_message("UNBALE:  Warning!  file ");
    write_name(m.name);
    write_message(" fails CRC check.");
    new_line();
    tally.member_failed();
  } else if (options.test_mode) {
    write_message("Ok");
    new_line();
  }
  if (out.disk_call_flags & 1) disk_call_warning("BIOS");
  if (out.disk_call_flags & 2) disk_call_warning("DOS");
}

// A date field of 0 (day 0 of month 0 of 1980, common in CP/M archives) names no day;
// such a member gets the earliest moment a DOS date holds, 1980-01-01 00:00.
DosMoment extraction_moment(const MemberHeader& m) {
  constexpr uint16_t kEarliestDosDate = (1 << 5) | 1;
  if (m.file_date == 0) return {kEarliestDosDate, 0};
  return {m.file_date, m.file_time};
}

namespace {

// The target of a member that is decoded (not in list mode): the path its messages
// name, and its output, which open_target gives its handle.
void choose_target(const std::string& name) {
  MemberOutput& out = target.output;
  out.page_line = 2;
  out.page_column = 0;
  out.skip_display = false;
  out.scan_disk_calls = options.scan_disk_calls;
  switch (options.output_mode) {
    case kConsole:
      out.handle = kConsoleHandle;
      out.write = options.paged ? write_paged : write_device;
      out.path = "<to console> " + name;
      break;
    case kPrinter:
      out.handle = kPrinterHandle;
      out.write = write_device;
      out.path = "<to printer> " + name;
      break;
    default:
      out.write = options.test_mode ? write_nothing : write_file;
      out.path = options.test_mode ? name : options.output_dir + name;
  }
}

// An existing file of the member's name is kept when it is not older than the member
// (option N) or when the user says no; true when it is kept.
bool keep_existing_file(const MemberHeader& m) {
  // A file of that name may still be on its way (an earlier member of the same name,
  // whatever its case): it is looked at once it is there.
  if (files_in_queue() && !dos::free_name(target.output.path)) settle_queued_members();
  uint16_t date, time;
  if (!existing_file(date, time)) return false;
  if (options.newer_only) return !(date < m.file_date || (date == m.file_date && time < m.file_time));
  if (options.no_prompt) return false;
  // While the answer is awaited, no file is still being made: Ctrl-C ends the run at once.
  if (files_in_queue()) settle_queued_members();
  if (ask_overwrite()) return false;
  write_name(target.output.path);
  write_message(" not extracted.");
  new_line();
  return true;
}

void write_progress(const MemberHeader& m) {
  if (options.test_mode) {
    write_message("Testing: ");
    write_name(target.output.path);
    if (target.output.path.size() < 14) write_message(std::string(14 - target.output.path.size(), ' '));
    target.output.path = "NUL";
  } else {
    write_message(method_info(m.method).progress_text);
    write_name(target.output.path);
    new_line();
  }
  if (options.output_mode == kConsole) new_line();
}

// Creates the output file (the null device in test mode); false when the member is
// passed over instead.
bool open_target() {
  if (held_member.active) {
    held_member.bytes.clear();
    held_member.bytes.reserve(archive.member_header.unpacked_size);
    target.output.write = write_memory;
    target.output.memory = &held_member.bytes;
    return true;
  }
  if (options.output_mode == kExtract) {
    // The null device of test mode is opened; a member named NUL is a file like any other.
    const int created = options.test_mode ? dos::open(target.output.path, dos::kWrite, target.output.handle)
                                          : dos::create(target.output.path, target.output.handle);
    if (created != dos::kOk) {
      target.output.handle = kNoHandle;
      pass_over("Can't create: ");
      return false;
    }
    target.output.file_open = true;
  }
  if (options.output_mode == kPrinter && !target.printer_open) {
    report("Can't create: ", target.output.path + " - no printer at " + printer_name());
    tally.member_not_written();
    skip_member();
    return false;
  }
  return true;
}


void close_target(const MemberHeader& m) {
  if (options.output_mode == kPrinter && !options.raw_printer) {
    static const uint8_t kFormFeed[2] = {0x0C, 0x0D};
    write_to(kPrinterHandle, kFormFeed);
  }
  if (held_member.active) {
    const DosMoment moment = extraction_moment(m);
    held_member.active = false;
    dos::note_new_name(target.output.path);
    queue_file({target.output.path, std::move(held_member.bytes), dos::unix_time(moment.date, moment.time)});
    held_member.bytes = {};
    end_if_interrupted();
  } else if (options.output_mode == kExtract) {
    const DosMoment moment = extraction_moment(m);
    dos::set_file_time(target.output.handle, moment.date, moment.time);
    target.output.file_open = false;
    // The file takes its name only now; when that name became something else meanwhile,
    // or a file of that name appeared where there was none, that one stays.
    if (dos::close(target.output.handle) != dos::kOk) {
      report("Can't create: ", target.output.path);
      tally.member_not_written();
    }
  }
  if (options.output_mode == kConsole) {
    new_line();
    if (options.paged && !target.output.skip_display && (target.output.page_column != 0 || target.output.page_line != 0)) {
      write_message("End Of File: Press any key to continue");
      read_key();
      write_message("\r" + std::string(38, ' ') + "\r");
    }
  }
}

}  // namespace

void settle_queued_members() {
  report_late_failures(wait_for_queued_files());
  end_if_interrupted();
}

void end_member_outputs() {
  if (target.output.file_open) {
    dos::close(target.output.handle);
    target.output.file_open = false;
  }
  if (held_member.active) {
    held_member.active = false;
    dos::note_new_name(target.output.path);
    queue_file({target.output.path, std::move(held_member.bytes), -1});
    held_member.bytes = {};
  }
  // The program ends anyway: each failure is told, the exit code stays the one it ends with.
  for (const QueuedFailure& f : wait_for_queued_files())
    report(f.kind == LateFailure::write ? "Disk full file: " : "Can't create: ", f.path);
  end_if_interrupted();
}

void process_member() {
  const MemberHeader& m = archive.member_header;
  const std::string name = m.name;
  tally.member_found = true;
  end_if_interrupted();
  report_late_failures(queued_failures());
  if (options.output_mode == kList) {
    list_member();
    skip_member();
    return;
  }
  choose_target(name);
  if (method_info(m.method).decode == nullptr) {
    report("Unknown compression method for: ", target.output.path);
    tally.member_failed();
    skip_member();
    return;
  }
  const bool to_file = options.output_mode == kExtract && !options.test_mode;
  // A name that is no plain file name here (a CP/M "P/R.SUB", a user area "B0:NAME",
  // "..") is written under its safe form, in the output folder like any other.
  const std::string file_name = to_file ? safe_member_name(name) : name;
  if (file_name != name) target.output.path = options.output_dir + file_name;
  if (to_file && keep_existing_file(m)) {
    skip_member();
    return;
  }
  held_member.active = to_file && m.unpacked_size <= kLargestQueuedFile && dos::free_name(target.output.path);
  // A member written here on the main thread comes after the failures of those before it.
  if (!held_member.active && files_in_queue()) settle_queued_members();
  if (file_name != name) report(name, " saved as " + file_name);
  write_progress(m);
  if (!open_target()) return;
  if (decode_member().verdict == Decoded::abandoned) {
    held_member.active = false;
    return;
  }
  close_target(m);
}

}  // namespace unbale
