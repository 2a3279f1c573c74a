// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The main program: options, names and list files, the archive search and the loop over
// the members of each archive, and the exit code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "unbale/archive_search.h"
#include "unbale/collection.h"
#include "unbale/console.h"
#include "unbale/exit_codes.h"
#include "unbale/io.h"
#include "unbale/listing.h"
#include "unbale/messages.h"
#include "unbale/state.h"

namespace unbale {

Options options;

namespace {

constexpr const char* kBanner =
    "UNBALE " KOLDAR_VERSION " - extracts, tests, lists, shows and prints ARC archives\n"
    "Type  unbale -h  for help.\n";

constexpr const char* kHelp =
    "\n"
    "Usage:  unbale [-options] archive[.ARC] [names...] [@listfile...] [outdir/]\n"
    "\n"
    "Options, in one argument after the -: one letter is read (B may come before\n"
    "it, Gpass after it); letters behind it are not read, so -rt is the same as -r.\n"
    "  E, X   extract members to files (the default)\n"
    "  T      test members: decode them and check their CRC, write nothing\n"
    "  V      list the members;  VV lists who made them instead of the CRC\n"
    "  C      show members on the console;  CM shows them page by page\n"
    "  P      print members;  PA in cooked, PB in raw printer mode (no form feed)\n"
    "  N      extract only members newer than the existing files\n"
    "  R      replace existing files without asking\n"
    "  B      warn about members with direct disk calls (may precede another letter)\n"
    "  Gpass  decode with the password pass (last in the argument)\n"
    "  L      about this program\n"
    "  H      this help\n"
    "  -Q     as the very first argument: no messages at all\n"
    "\n"
    "Names may hold the wildcards * and ?; without names every member is taken.\n"
    "@listfile reads names from a file.  An argument with a / or :, or the name of\n"
    "a directory, is the folder the members are extracted into.\n"
    "\n"
    "Whole collections, any number of archives, each member checked:\n"
    "  unbale --convert FORMAT archive... [outdir/ | -]   one archive of FORMAT (tar,\n"
    "         tar.gz, tar.xz, tar.zst, zip, 7z) each; - one tar stream on standard output\n"
    "  unbale --json archive...   one line of JSON each on standard output\n";

constexpr const char* kInfo =
    "\n"
    "UNBALE reads archives in the ARC format: stored, packed, squeezed, crunched and\n"
    "squashed members, each checked with its CRC-16.  Member names keep their case;\n"
    "a name that cannot be a file name here is written with _ in its unsafe places.\n";

constexpr const char* kClosing = "\nUNBALE ends.\n";

[[noreturn]] void show_text_and_end(const char* text) {
  write_message(text);
  write_message(kClosing);
  throw ProgramEnd{kExitMemberError, {}};
}

[[noreturn]] void show_help() { show_text_and_end(kHelp); }

// The printer is the system's line printer, or the device or file that UNBALE_PRINTER
// names; members are appended to it.
const char* printer_setting() {
  const char* setting = std::getenv("UNBALE_PRINTER");
  return setting != nullptr && *setting != 0 ? setting : nullptr;
}

std::string printer_device() {
  const char* setting = printer_setting();
  return setting != nullptr ? setting : "/dev/lp0";
}

// Acts on one letter of the option argument (B is taken by the caller); place stands on
// the letter and moves behind a second letter of CM, PA, PB and VV, or back by one for
// G, whose place is that of the password.
void option_letter(char letter, char next, std::size_t& place) {
  switch (letter) {
    case 'C':
      options.output_mode = kConsole;
      options.no_prompt = true;
      if (next == 'M') {
        options.paged = true;
        ++place;
      }
      break;
    case 'E':
    case 'X':
      break;
    case 'G':
      --place;
      break;
    case 'L':
      show_text_and_end(kInfo);
    case 'N':
      options.newer_only = true;
      break;
    case 'P':
      options.output_mode = kPrinter;
      options.no_prompt = true;
      // The printer's raw mode (PA clears it, PB sets it) has no counterpart here:
      // the device takes the bytes as they are.
      if (next == 'A') {
        ++place;
      } else if (next == 'B') {
        options.raw_printer = true;
        ++place;
      }
      break;
    case 'R':
      options.no_prompt = true;
      break;
    case 'T':
      options.test_mode = true;
      break;
    case 'V':
      options.output_mode = kList;
      options.no_prompt = true;
      if (next == 'V') {
        options.show_maker = true;
        ++place;
      }
      break;
    default:
      show_help();
  }
}

// Only after B is a further letter taken; the password follows a G.
void read_option(const std::string& argument) {
  std::string option;
  for (char c : argument) option += dos::upper_case(c);
  std::size_t place = 1;
  for (;;) {
    if (place >= option.size()) show_help();
    if (option[place] != 'B') break;
    options.scan_disk_calls = true;
    if (++place >= option.size()) break;
  }
  if (place < option.size()) {
    option_letter(option[place], place + 1 < option.size() ? option[place + 1] : 0, place);
    ++place;
  }
  if (place < option.size() && option[place] == 'G') {
    options.password_key = option.substr(place + 1);
    if (options.password_key.empty()) show_help();
    options.password_given = true;
  }
}

void open_printer() {
  const std::string device = printer_device();
  // A file the setting names is made when it is not there yet; the line printer's
  // device never is.
  const int create = printer_setting() != nullptr ? O_CREAT : 0;
  // A FIFO without a reader would hold the open for ever: it is opened without waiting,
  // and refused at once when nobody reads it.
  struct stat st;
  const int no_wait = ::stat(device.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) ? O_NONBLOCK : 0;
  int fd = ::open(device.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | create | no_wait, 0666);
  if (fd >= 0 && no_wait != 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fd >= 0) {
    dos::set_printer(fd);
    target.printer_open = true;
  }
}

}  // namespace

std::string printer_name() { return printer_device(); }

void add_name(std::string_view pattern) {
  if (options.name_count >= kMaxNames) return;
  std::string entry;
  // An entry is a text ended by a 0 byte: a 0 byte from a list file ends the name.
  for (std::size_t i = 0; i < pattern.size() && i < 12 && pattern[i] != 0; ++i) entry += dos::upper_case(pattern[i]);
  options.name_table.push_back(entry);
  ++options.name_count;
  if (entry == "*.*") options.select_all = true;
}

void read_list_file(const std::string& name) {
  dos::Handle h;
  if (dos::open(name, dos::kRead, h) != dos::kOk) fatal_error(kExitListFileUnopened, "Can't open list file: ", name);
  int64_t size = 0, position;
  dos::seek(h, 0, dos::kFromEnd, size);
  dos::seek(h, 0, dos::kFromStart, position);
  const std::size_t n = size < 32768 ? std::size_t(size) : 32768;
  std::vector<uint8_t> data;
  try {
    data.resize(n);
  } catch (const std::bad_alloc&) {
    dos::close(h);
    fatal_error(kExitNoMemory, "Insufficent memory for list file: ", name);
  }
  std::size_t got = 0;
  dos::read(h, data, got);
  dos::close(h);
  std::string run;
  for (std::size_t i = 0; i <= got; ++i) {
    const uint8_t b = i < got ? data[i] : ' ';
    if (b == '\r' || b == '\n' || b == 0x1A || b == ' ') {
      if (!run.empty()) add_name(run);
      run.clear();
    } else {
      run += char(b);
    }
  }
}

bool is_output_dir(const std::string& argument) {
  uint8_t attributes = 0;
  if (argument.find_first_of(":/") != std::string::npos) {
    options.output_dir = argument;
  } else if (dos::get_attributes(argument, attributes) == dos::kOk && (attributes & dos::kDirectory)) {
    // The folder was found whatever the case of its name; its files are made under the
    // name it has on the disk.
    options.output_dir = dos::existing_case(argument);
  } else {
    return false;
  }
  // A final ":" (a DOS drive, out:) is part of the folder's name on this system: the
  // members go into the folder the argument names, never beside it as "out:NAME".
  if (options.output_dir.empty() || options.output_dir.back() != '/') options.output_dir += '/';
  return true;
}

// Names and patterns have a base part and an extension; "?" stands for one character
// (or none at the end of a part) and "*" for the rest of a part. A lone "*" takes only
// names without an extension, "*.*" every name.
bool match_name(std::string_view name, std::string_view pattern) {
  std::size_t i = 0, j = 0;
  auto nc = [&] { return i < name.size() ? name[i] : '\0'; };
  auto pc = [&] { return j < pattern.size() ? pattern[j] : '\0'; };
  auto name_base_end = [&] { return nc() == '\0' || nc() == '.'; };
  auto pattern_base_end = [&] { return pc() == '\0' || pc() == '.'; };
  auto pass_wildcards = [&] {
    while (pc() == '*' || pc() == '?') ++j;
  };
  bool after_wildcard = false;
  for (;;) {
    if (name_base_end()) {
      if (pc() == '*' || pc() == '?') {
        pass_wildcards();
        after_wildcard = true;
      }
      break;
    }
    if (pattern_base_end()) break;
    if (nc() == pc() || pc() == '?') {
      ++i;
      ++j;
      continue;
    }
    if (pc() == '*') {
      pass_wildcards();
      while (!name_base_end()) ++i;
      after_wildcard = true;
      break;
    }
    return false;
  }
  if (after_wildcard && name.find('.') == std::string_view::npos && pc() == '.') {
    if (j + 1 < pattern.size()) return pattern[j + 1] == '*';
  }
  const char c = nc();
  if (c == '.') {
    if (!(pc() == '\0' || pc() == '.')) return false;
    ++i;
  }
  if (pc() == '.') {
    if (!(c == '.' || c == '\0')) return false;
    ++j;
  }
  for (;;) {
    const char a = nc(), b = pc();
    if (a == b || b == '?') {
      if (a != '\0') {
        ++i;
        ++j;
        continue;
      }
      if (b == '\0') return true;
      if (j + 1 >= pattern.size()) return true;  // a last "?"
      if (pattern[j + 1] == '?') {
        ++j;
        continue;
      }
      return false;
    }
    return b == '*';
  }
}

void process_archive(const std::string& path, uint32_t size) {
  archive.archive_path = path;
  new_line();
  write_message(options.name_count > 0 || options.output_mode == kList || options.test_mode ? "Searching: " : "Unarcing: ");
  write_message(archive.archive_path);
  tally.error_count = 0;
  listing = Listing{};
  // A device is no archive: a character device such as /dev/zero would be searched
  // for a header for ever, as a FIFO would.
  if (dos::open(archive.archive_path, dos::kRead, archive.archive_handle) != dos::kOk ||
      dos::is_device(archive.archive_handle)) {
    if (archive.archive_handle >= 0) dos::close(archive.archive_handle);
    archive.archive_handle = -1;
    fatal_error(kExitArchiveUnopened, "Can't open archive: ", archive.archive_path);
  }
  show_comment(size);
  // The output folder is read once for the archive's members, not once a member.
  const dos::KeptFolderNames kept_names;
  while (read_header()) {
    // The 64-bit offset never wraps round: a packed size that points past the end of the
    // file ends the archive there, and never back before this member.
    archive.archive_pos += archive.member_header.packed_size;
    bool selected = options.name_count == 0;
    if (!selected) {
      std::string name;
      for (const char* p = archive.member_header.name; *p != 0; ++p) name += dos::upper_case(*p);
      for (int k = options.name_count - 1; k >= 0 && !selected; --k) selected = match_name(name, options.name_table[k]);
    }
    if (selected)
      process_member();
    else
      skip_member();
  }
  settle_queued_members();
  dos::close(archive.archive_handle);
  archive.archive_handle = -1;
  if (options.test_mode && options.name_count == 0) {
    new_line();
    write_message(archive.archive_path);
    write_message(" has");
    if (tally.error_count == 0) write_message(" no");
    write_message(" errors.");
    new_line();
  }
}

namespace {

// The run from the command line to the exit code of a normal end.
int run(const std::vector<std::string>& args) {
  std::size_t current = 0;
  if (!args.empty() && args[0] == "-zz") {
    dos::open("NUL", dos::kWrite, options.message_output);
    write_message(kBanner);
    return kExitQuiet;
  }
  if (!args.empty() && args[0] == "-Q") {
    dos::open("NUL", dos::kWrite, options.message_output);
    current = 1;
  }
  if (current < args.size() && (args[current] == "--convert" || args[current] == "--json"))
    return collection_command(args, current, kBanner);
  write_message(kBanner);
  options.switch_char = dos::kSwitchChar;
  if (current < args.size() && !args[current].empty() &&
      (args[current][0] == '-' || args[current][0] == options.switch_char)) {
    read_option(args[current]);
    ++current;
  }
  if (current >= args.size()) show_help();

  options.archive_spec = archive_pattern(args[current++]);

  for (; current < args.size(); ++current) {
    const std::string& argument = args[current];
    if (!argument.empty() && argument[0] == '@') {
      // The list file's own path takes "/" for a backslash like every path of the
      // command line; the names in the file keep theirs.
      read_list_file(slashes(argument.substr(1)));
      continue;
    }
    std::string name = slashes(argument);
    if (!is_output_dir(name)) add_name(name);
  }
  if (options.select_all) options.name_count = 0;

  if (!allocate_output_block()) fatal_error(kExitNoMemory, "Insufficent Memory");
  if (options.output_mode == kPrinter) open_printer();

  dos::FindData found;
  int code = find_first_archive(options.archive_spec, found);
  if (code != dos::kOk) fatal_error(kExitNoArchive, "Can't find: ", options.archive_spec);
  // The path is made from the folder that the search read, the text up to the last "/":
  // on this system a ":" is part of a name, so the text up to a ":" may end inside it.
  while (code == dos::kOk) {
    process_archive(found.directory + found.name, found.size);
    code = find_next_archive(options.archive_spec, found);
  }

  if (!tally.member_found) fatal_error(kExitMemberError, "No file(s) found.");
  return tally.exit_status;
}

}  // namespace

int unbale_main(int argc, char** argv) {
  dos::prepare_process();
  install_break_handler();
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
}

}  // namespace unbale
