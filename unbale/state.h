// The extractor's front-end state: the options of the command line, the archive being
// read, the current member and the output target. One archive and one member are handled
// at a time through this module-level state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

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
extern MemberHeader member_header;

// Offset in the archive, counted by the program: after a header has been read and its
// packed size added, the byte behind the member's packed data. An archive may lie behind
// other data anywhere in a large file, so the offset has 64 bits.
extern uint64_t archive_pos;

enum OutputMode : int { kExtract = 0, kConsole = 1, kPrinter = 2, kList = 3 };

// Options and names of the command line.
extern dos::Handle message_output;  // 1, or the null device after -Q or -zz
extern uint8_t printer_mode;
extern char switch_char;
extern int output_mode;
extern bool test_mode;
extern bool no_prompt;
extern bool newer_only;
extern bool paged;
extern bool raw_printer;
extern bool show_maker;
extern bool scan_disk_calls;
extern bool password_given;
extern std::string archive_spec;
extern std::string archive_dir;
extern std::string archive_path;
extern std::string output_dir;
constexpr int kMaxNames = 240;
extern std::vector<std::string> name_table;  // upper case, at most 12 characters each
extern int name_count;
extern bool select_all;
extern bool member_found;
extern int error_count;   // members with an error in the current archive
extern int exit_status;   // 0 or 1: the exit code of a normal end

// The output target of the current member.
constexpr dos::Handle kNoHandle = -1;
constexpr dos::Handle kConsoleHandle = 1;
constexpr dos::Handle kPrinterHandle = 4;
extern std::string output_path;
extern dos::Handle output_handle;
extern bool output_file_open;    // a created file (or the null device) is open
extern uint8_t disk_call_flags;  // bit 0: interrupt 13h seen; bit 1: interrupt 26h
extern int page_column;
extern int page_line;
extern bool skip_display;

// The archive format.
bool read_header();  // false: end mark, or the archive ended
void read_header_bytes(uint8_t* destination, std::size_t count);
void skip_member();
// Moves the input on by count bytes within the buffer when they lie in it, otherwise
// (also for a negative count) seeks to archive_pos and empties the buffer.
void skip_input(int64_t count);
void show_comment(uint32_t archive_size);

// Command line, names and archives.
void add_name(std::string_view pattern);
void read_list_file(const std::string& name);
bool is_output_dir(const std::string& argument);
bool match_name(std::string_view name, std::string_view pattern);
void process_archive(const std::string& path, uint32_t size);
int unbale_main(int argc, char** argv);

// Extraction driver.
void process_member();
enum class Decoded { done, abandoned };
Decoded decode_member();
void disk_call_scan(const uint8_t* data, std::size_t length);
void paged_display(std::span<const uint8_t> block);

// Writes bytes to a handle the way the console shows them: on a UTF-8 terminal the
// IBM PC character set appears as the characters it pictures. Other handles, and a
// console that is not a terminal, get the bytes unchanged. Returns the bytes stored.
// A name (of a member or a file) is written with its control bytes made visible when
// the console is a terminal, so that a name cannot move the cursor or rewrite the screen:
// on a UTF-8 terminal as their pictures, on any other as "?". A write to standard output
// that fails ends the program.
std::size_t write_to(dos::Handle h, std::span<const uint8_t> data, bool name = false);

// Restores the printer's mode; every end of the program passes here.
void restore_printer();

}  // namespace unbale
