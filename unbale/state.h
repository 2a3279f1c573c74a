// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extractor's front-end state: the options of the command line, the output target
// of the current member and the tally of errors. One archive and one member are handled
// at a time through these records and those of io.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "unbale/decoders.h"
#include "unbale/exit_codes.h"
#include "unbale/outputs.h"

namespace unbale {

// The current member, as its header in the archive describes it.
struct MemberHeader {
  uint8_t method = 0;         // a header of method 1 is held as method 2
  char name[13] = {};         // ended by a 0 byte; the bytes behind it stay as read
  uint32_t packed_size = 0;   // packed bytes behind the header
  uint16_t file_date = 0;     // DOS date
  uint16_t file_time = 0;     // DOS time
  uint16_t stored_crc = 0;    // CRC-16/ARC of the unpacked bytes
  uint32_t unpacked_size = 0; // for method 1 a copy of packed_size
};

// kConvert: the member's bytes go to the conversion of the archive (convert.h), or, for
// the inventory, only through the CRC check.
enum OutputMode : int { kExtract = 0, kConsole = 1, kPrinter = 2, kList = 3, kConvert = 4 };
constexpr int kMaxNames = 240;

// What the command line asks for.
struct Options {
  dos::Handle message_output = 1;  // 1, or the null device after -Q or -zz
  char switch_char = dos::kSwitchChar;
  int output_mode = kExtract;
  bool test_mode = false;
  bool no_prompt = false;
  bool newer_only = false;
  bool paged = false;
  bool raw_printer = false;
  bool show_maker = false;
  bool scan_disk_calls = false;
  bool password_given = false;
  std::string password_key;
  std::string archive_spec;
  std::string output_dir;
  std::vector<std::string> name_table;  // upper case, at most 12 characters each
  int name_count = 0;                   // 0: every member is selected
  bool select_all = false;
  // Not on the command line: the straightforward form of every decoder runs instead of
  // its fast form, so that tests and benchmarks can hold the two side by side.
  bool plain_decoders = false;
};
extern Options options;

// The output target of the current member: the output it is decoded into, and whether
// the printer could be opened at start.
struct Target {
  MemberOutput output;
  bool printer_open = false;
};
extern Target target;

// Errors and finds over the run.
struct Tally {
  bool member_found = false;  // some member of some archive was selected
  int error_count = 0;        // members with an error in the current archive
  int exit_status = kExitOk;  // kExitOk or kExitMemberError: the exit code of a normal end

  // A member failed (or its archive ended early): it counts in the archive's "has
  // errors" line and in the exit code.
  void member_failed() {
    ++error_count;
    exit_status = kExitMemberError;
  }
  // A member could not be created, printed or given its name: the exit code alone.
  void member_not_written() { exit_status = kExitMemberError; }
};
extern Tally tally;

// The archive format.
bool read_header();  // false: end mark, or the archive ended
void read_header_bytes(uint8_t* destination, std::size_t count);
void skip_member();
// Moves the input on by count bytes within the buffer when they lie in it, otherwise
// (also for a negative count) seeks to archive_pos and empties the buffer.
void skip_input(int64_t count);
void show_comment(uint32_t archive_size);
// The comment of the trailer, when there is one; the archive is left at its start.
std::optional<std::string> read_comment(uint32_t archive_size);

// Command line, names and archives.
void add_name(std::string_view pattern);
void read_list_file(const std::string& name);
bool is_output_dir(const std::string& argument);
bool match_name(std::string_view name, std::string_view pattern);
void process_archive(const std::string& path, uint32_t size);
int unbale_main(int argc, char** argv);

// Extraction driver.
void process_member();
// The members' files that are still being finished are done, and their failures told:
// a full disk ends the program (exit code 7), any other failure is a member not written.
void settle_queued_members();
// Before the program ends early: the member being extracted keeps what it has, every
// file still being finished is done, and their failures are reported.
void end_member_outputs();
// The DOS date and time an extracted member's file is given.
struct DosMoment {
  uint16_t date, time;
};
DosMoment extraction_moment(const MemberHeader& m);
// A member decoded into target.output: the decoder's verdict, and the CRC and the count
// of the bytes that the output took.
struct MemberDecoded {
  Decoded verdict = Decoded::done;
  uint16_t crc = 0;
  uint64_t length = 0;
};
MemberDecoded decode_member();
// The check's messages for a member decoded (the CRC and length, the disk calls seen),
// and its count as failed.
void report_check(const MemberDecoded& result);

}  // namespace unbale
