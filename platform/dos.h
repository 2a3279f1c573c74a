// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// DOS services over POSIX: files by handle with DOS error codes, attributes, file date
// and time, directory search with DOS wildcards, the null device and the switch
// character. File names are found whatever their case; a created file replaces the
// existing file of that name whatever its case, and a symbolic link is never written
// through. A created file is written under a temporary name and takes its own name, whole,
// when it is closed: the file it replaces is never truncated in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// DOS error codes as the services return them (0: success).
enum Error : int {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kInvalidAccess = 12,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
};

enum Attribute : uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolume = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
};

enum OpenMode { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum SeekFrom { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

using Handle = int;  // 0 stdin, 1 stdout, 2 stderr, 4 the printer; files above

constexpr char kSwitchChar = '-';

// Upper case as DOS makes it in names and keys: a to z only, every other byte unchanged.
constexpr uint8_t upper_case(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }
constexpr char upper_case(char c) { return char(upper_case(uint8_t(c))); }

// Normal attribute, replaces a regular file; anything else of that name is refused.
// The DOS code for a failed POSIX call (its errno) on a path.
int path_error(int err, std::string_view path);

int create(std::string_view path, Handle& h);
int open(std::string_view path, OpenMode mode, Handle& h);  // "NUL" is the null device
int read(Handle h, std::span<uint8_t> buffer, std::size_t& got);
int write(Handle h, std::span<const uint8_t> data, std::size_t& put);
int seek(Handle h, int64_t offset, SeekFrom from, int64_t& position);
// A created file takes its name here; it fails with kAccessDenied when the name became
// something else than a regular file meanwhile, or when a file of that name appeared
// meanwhile where there was none at the create. The file replaced stays whole then.
int close(Handle h);
// Closes a created file without giving it its name: the file of that name, if any,
// stays as it was. Other handles are closed.
int discard(Handle h);
// At a sudden end (inside a signal handler): every created file still open takes its
// name with what has been written to it, dated at the given moment (seconds since 1970).
void close_files_now(int64_t modified);
// First in such a handler: true while a created file and its handle are changing; the
// handler then returns at once, and the signal is raised again when the change is done.
bool defer_ending(int signal_number);
// Such a change under way, for as long as one is held: also the program's own state that
// its handler reads (what it must finish before the program ends).
struct EndingDeferred {
  EndingDeferred();
  ~EndingDeferred();
  EndingDeferred(const EndingDeferred&) = delete;
  EndingDeferred& operator=(const EndingDeferred&) = delete;
};
// At the start of every program: standard input, output and error are open (on the
// null device when the program was started without them), and a file size limit shows
// as a full disk instead of ending the program.
void prepare_process();
int remove(std::string_view path);
int get_attributes(std::string_view path, uint8_t& attributes);
// Attributes, date and time of the file of that very name (a find-first on one name,
// without the search): a symbolic link counts as the file it points to.
int file_date(std::string_view path, uint8_t& attributes, uint16_t& date, uint16_t& time);
// The same for the file of that name whatever its case (file_date of existing_case).
int existing_file_date(std::string_view path, uint8_t& attributes, uint16_t& date, uint16_t& time);
int set_file_time(Handle h, uint16_t date, uint16_t time);

// Device information: does the handle stand for a device (console, null device,
// printer) rather than a disk file?
bool is_device(Handle h);
// The printer (handle 4) writes to this POSIX descriptor, which the caller opened; -1
// detaches it. Without a printer, writes to handle 4 fail with a write fault.
void set_printer(int posix_fd);

// DOS date and time (local time) of a moment, and back.
uint16_t dos_date(int64_t unix_time);
uint16_t dos_time(int64_t unix_time);
int64_t unix_time(uint16_t date, uint16_t time);

// Directory search. The pattern's directory part is taken as it stands; its last part
// may hold * and ? on base name and extension, matched without regard to case. Hidden
// entries (names starting with ".") and directories are found only when attributes asks
// for them.
struct FindData {
  std::string name;  // as stored on disk
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t date = 0, time = 0;
  // search state
  std::vector<std::string> entries;
  std::size_t next = 0;
  std::string directory;
  uint8_t wanted = 0;
};
// Entries come in byte order of their names. find_first gives kNoMoreFiles when nothing
// matches and kPathNotFound when the directory is missing.
int find_first(std::string_view pattern, uint8_t attributes, FindData& found);
int find_next(FindData& found);

// Does a name match a DOS wildcard pattern (8.3 rules: * fills the rest of the base
// name or of the extension; a pattern without a point matches names without an
// extension only when it has no point either)? Case is ignored.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The existing path whatever the case of its last part, or the path unchanged.
std::string existing_case(std::string_view path);

// While one is held, the names of a folder read for a look whatever the case serve every
// later look into that folder without another look at it, with the program's own new
// names added as it makes them: a run that writes many files into one folder reads it
// once. A name that someone else makes there meanwhile is not seen by these looks; a new
// file still never takes a name that is taken (create and close above).
struct KeptFolderNames {
  KeptFolderNames();
  ~KeptFolderNames();
  KeptFolderNames(const KeptFolderNames&) = delete;
  KeptFolderNames& operator=(const KeptFolderNames&) = delete;
};
// True when the folder's names, kept as above, hold no such name in any case: known
// without a look at the folder.
bool free_name(std::string_view path);
// A file that the program is making elsewhere than through create and close takes this
// name: the kept names hold it from now on.
void note_new_name(std::string_view path);

}  // namespace dos
