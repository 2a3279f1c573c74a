// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// DOS file services over POSIX. DOS handles are small numbers: 0 to 2 are the standard
// streams, 3 the auxiliary device (none here), 4 the printer, and files take the
// handles from 5 up to the size of the handle table, as in a DOS process.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <unordered_map>

#include "platform/file_replace.h"

namespace dos {
namespace {

constexpr int kFirstFileHandle = 5;
constexpr int kHandles = 20;  // the default handle table of a DOS process
constexpr int kPrinterHandle = 4;

std::array<int, kHandles> file_fds = [] {
  std::array<int, kHandles> a{};
  a.fill(-1);
  return a;
}();
// A created file is written as a temporary file that takes its name at the close.
std::array<files::Replacement, kHandles> pending;

// A signal that ends the program at once may close the files being written from its
// handler (close_files_now); it waits while a handle and its file change together. The
// handler finds the change under way (defer_ending), notes its signal and returns; the
// signal comes again as soon as the change is done. So no signal mask is touched for
// each file.
volatile sig_atomic_t files_changing = 0;
volatile sig_atomic_t deferred_signal = 0;
using EndingSignalsHeld = EndingDeferred;
int printer_fd = -1;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_case(a[i]) != upper_case(b[i])) return false;
  return true;
}

bool is_null_device(std::string_view path) { return same_name(path, "NUL"); }

// Splits a path into its directory part (with the trailing "/", or empty) and its name.
std::pair<std::string, std::string> split_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

bool directory_exists(const std::string& dir) {
  struct stat st;
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

EndingDeferred::EndingDeferred() {
  files_changing = files_changing + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

EndingDeferred::~EndingDeferred() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  files_changing = files_changing - 1;
  if (files_changing != 0) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (const int signal_number = deferred_signal) {
    deferred_signal = 0;
    ::raise(signal_number);
  }
}

// The DOS code for a failed POSIX call on a path.
int path_error(int err, std::string_view path) {
  switch (err) {
    case ENOENT:
      return directory_exists(split_path(path).first) ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEM:
      return kInsufficientMemory;
    default:  // EACCES, EPERM, EISDIR, ELOOP (a symbolic link), EROFS, ETXTBSY, ...
      return kAccessDenied;
  }
}

namespace {

int fd_of(Handle h) {
  if (h >= 0 && h <= 2) return h;
  if (h == kPrinterHandle) return printer_fd;
  if (h >= kFirstFileHandle && h < kHandles) return file_fds[h];
  return -1;
}

// Opens with O_NONBLOCK so that a FIFO in the way cannot block the program, refuses
// everything but files and character devices, then makes the descriptor blocking again.
int open_checked(const std::string& target, int flags, int mode_bits, int& fd) {
  fd = ::open(target.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode_bits);
  if (fd < 0) return errno == ENXIO ? kAccessDenied : path_error(errno, target);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    ::close(fd);
    fd = -1;
    return kAccessDenied;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return kOk;
}

int new_handle(int fd, Handle& h) {
  for (int i = kFirstFileHandle; i < kHandles; ++i) {
    if (file_fds[i] < 0) {
      file_fds[i] = fd;
      h = i;
      return kOk;
    }
  }
  ::close(fd);
  return kTooManyOpenFiles;
}

// The name split at its last point into base name and extension; a name without a point
// has an empty extension. The flag tells whether there was a point.
struct NameParts {
  std::string_view base, extension;
  bool point;
};
NameParts name_parts(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// One field of an 8.3 name: "*" matches the rest of the field, "?" one character or the
// end of the field (DOS pads fields with blanks, which "?" matches).
bool field_match(std::string_view pattern, std::string_view name) {
  std::size_t n = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (n < name.size()) ++n;
      continue;
    }
    if (n >= name.size() || upper_case(p) != upper_case(name[n])) return false;
    ++n;
  }
  return n == name.size();
}

uint8_t attributes_of(const std::string& name, const struct stat& st) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode))
    a |= kDirectory;
  else
    a |= kArchive;
  if (!(st.st_mode & S_IWUSR)) a |= kReadOnly;
  if (!name.empty() && name[0] == '.') a |= kHidden;
  return a;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  NameParts p = name_parts(pattern), n = name_parts(name);
  return field_match(p.base, n.base) && field_match(p.extension, n.extension);
}

namespace {

// The names of the folder last searched for a name whatever its case, by their upper-case
// form: one scan serves every later look into the same folder for as long as the folder
// stays as it was, which its modification time tells. The program's own new names are
// added as it makes them, so that extracting many files into one folder costs the same
// for each. A folder's time has the grain of the system's coarse clock: a scan made in
// the same grain as the folder's last change may miss a change that follows within it,
// so such a scan serves one look only.
struct FolderNames {
  bool valid = false;
  bool racy = false;
  bool kept = false;  // read during a hold of KeptFolderNames
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  std::unordered_map<std::string, std::string> by_upper;  // the first in byte order
};
FolderNames folder_names;
// Holds of KeptFolderNames under way: the names read are then taken as they stand.
int names_kept = 0;

std::string upper_name(std::string_view name) {
  std::string u(name);
  for (char& c : u) c = upper_case(c);
  return u;
}

bool same_moment(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool folder_status(const std::string& folder, struct stat& st) {
  return ::stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names that serve without a look at the folder: read during a hold of KeptFolderNames.
bool names_kept_for(const std::string& folder) {
  return names_kept > 0 && folder_names.valid && folder_names.kept && folder_names.folder == folder;
}

bool names_current(const std::string& folder, const struct stat& st) {
  return folder_names.valid && !folder_names.racy && folder_names.folder == folder &&
         folder_names.device == st.st_dev &&
         folder_names.inode == st.st_ino && same_moment(folder_names.modified, st.st_mtim);
}

void note_name(std::string_view name) {
  std::string& best = folder_names.by_upper[upper_name(name)];
  // Several names that differ only in case: the first in byte order counts, so that the
  // choice does not depend on the order of the directory.
  if (best.empty() || name < best) best = name;
}

const FolderNames* names_of(const std::string& folder) {
  if (names_kept_for(folder)) return &folder_names;
  struct stat st;
  if (!folder_status(folder, st)) return nullptr;
  if (names_current(folder, st)) {
    folder_names.kept = names_kept > 0;
    return &folder_names;
  }
  folder_names = FolderNames{};
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return nullptr;
  while (dirent* e = ::readdir(d)) note_name(e->d_name);
  ::closedir(d);
  // The time taken before the scan: a change during the scan brings another scan.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  folder_names.racy = !(st.st_mtim.tv_sec < now.tv_sec ||
                        (st.st_mtim.tv_sec == now.tv_sec && st.st_mtim.tv_nsec < now.tv_nsec));
  folder_names.valid = true;
  folder_names.kept = names_kept > 0;
  folder_names.folder = folder;
  folder_names.device = st.st_dev;
  folder_names.inode = st.st_ino;
  folder_names.modified = st.st_mtim;
  return &folder_names;
}

// What a change of the program's own does to the folder's names: a temporary file comes
// or goes (its name is never looked for), a name is added, or a name is removed.
enum class Change { temporary, adds, removes };

// Runs a change of the program's own in a folder and keeps the folder's names up to date
// when they were before it. The change returns whether it happened.
template <typename Action>
bool own_change(const std::string& path, Change kind, Action change) {
  auto [folder, name] = split_path(path);
  const bool kept = names_kept_for(folder);
  struct stat before, after;
  const bool current = kept || (folder_status(folder, before) && names_current(folder, before));
  if (!change()) return false;
  if (!kept && (!current || !folder_status(folder, after))) {
    folder_names.valid = false;
    return true;
  }
  if (!kept) folder_names.modified = after.st_mtim;
  if (kind == Change::adds) {
    note_name(name);
  } else if (kind == Change::removes) {
    auto it = folder_names.by_upper.find(upper_name(name));
    if (it != folder_names.by_upper.end() && it->second == name) folder_names.valid = false;
  }
  return true;
}

}  // namespace

namespace {

// existing_case, with what it found: whether the path found is there, and its status
// (not followed through a link). A name that the folder's names, up to date, do not hold
// is known to be missing without a further look.
std::string existing_case_status(std::string_view path, struct stat& st, bool& exists,
                                 bool* known_missing = nullptr) {
  std::string whole(path);
  auto [dir, name] = split_path(path);
  if (!name.empty() && names_kept_for(dir) && !folder_names.by_upper.contains(upper_name(name))) {
    exists = false;
    if (known_missing) *known_missing = true;
    return whole;
  }
  exists = ::lstat(whole.c_str(), &st) == 0;
  if (exists) return whole;
  if (name.empty()) return whole;
  const FolderNames* names = names_of(dir);
  if (names == nullptr) return whole;
  auto it = names->by_upper.find(upper_name(name));
  if (it == names->by_upper.end()) {
    if (known_missing) *known_missing = true;
    return whole;
  }
  std::string found = dir + it->second;
  exists = ::lstat(found.c_str(), &st) == 0;
  return found;
}

}  // namespace

bool free_name(std::string_view path) {
  auto [dir, name] = split_path(path);
  return !name.empty() && names_kept_for(dir) && !folder_names.by_upper.contains(upper_name(name));
}

void note_new_name(std::string_view path) {
  auto [dir, name] = split_path(path);
  if (names_kept_for(dir)) note_name(name);
}

KeptFolderNames::KeptFolderNames() { ++names_kept; }

KeptFolderNames::~KeptFolderNames() {
  if (--names_kept == 0) folder_names.valid = false;
}

std::string existing_case(std::string_view path) {
  struct stat st;
  bool exists;
  return existing_case_status(path, st, exists);
}

int existing_file_date(std::string_view path, uint8_t& attributes, uint16_t& date, uint16_t& time) {
  struct stat st;
  bool exists, missing = false;
  const std::string found = existing_case_status(path, st, exists, &missing);
  if (missing) return kFileNotFound;  // its folder is there, the name in no case
  return file_date(found, attributes, date, time);
}

// On Linux "NUL" is a name like any other here; the null device is opened by open().
int create(std::string_view path, Handle& h) {
  h = -1;
  struct stat st;
  bool exists;
  std::string target = existing_case_status(path, st, exists);
  // A link, directory, device, FIFO or socket is never replaced.
  if (exists && !S_ISREG(st.st_mode)) return kAccessDenied;
  // Nor is a read-only file, whoever runs the program: the superuser's writes would
  // otherwise pass over the attribute.
  if (exists && !(st.st_mode & S_IWUSR)) return kAccessDenied;
  int slot = kFirstFileHandle;
  while (slot < kHandles && file_fds[slot] >= 0) ++slot;
  if (slot == kHandles) return kTooManyOpenFiles;
  EndingSignalsHeld held;
  files::Replacement r;
  // A free name gets an unnamed file, which changes nothing in the folder until its close.
  int code = exists ? files::kNoUnnamedFiles : files::begin_unnamed_file(target, r);
  if (code == files::kNoUnnamedFiles) {
    own_change(target, Change::temporary, [&] {
      code = files::begin_replacement(target, r);
      return code == 0;
    });
  }
  if (code == files::kNotRegularFile) return kAccessDenied;
  if (code != 0) return path_error(code, target);
  file_fds[slot] = r.fd;
  pending[slot] = std::move(r);
  h = slot;
  return kOk;
}

int open(std::string_view path, OpenMode mode, Handle& h) {
  h = -1;
  int flags = mode == kRead ? O_RDONLY : mode == kWrite ? O_WRONLY : mode == kReadWrite ? O_RDWR : -1;
  if (flags < 0) return kInvalidAccess;
  std::string target = is_null_device(path) ? std::string("/dev/null") : existing_case(path);
  // Reading may follow a link; writing never goes through one.
  if (mode != kRead && !is_null_device(path)) flags |= O_NOFOLLOW;
  int fd;
  if (int r = open_checked(target, flags, 0, fd)) return r;
  struct stat st;
  if (mode != kRead && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    ::close(fd);  // a read-only file is not written, whoever runs the program
    return kAccessDenied;
  }
  return new_handle(fd, h);
}

int read(Handle h, std::span<uint8_t> buffer, std::size_t& got) {
  got = 0;
  int fd = fd_of(h);
  if (fd < 0) return kInvalidHandle;
  while (got < buffer.size()) {
    ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EBADF ? kAccessDenied : kReadFault;
    }
    if (n == 0) break;
    got += std::size_t(n);
    if (h <= 2) break;  // the console delivers what was typed
  }
  return kOk;
}

int write(Handle h, std::span<const uint8_t> data, std::size_t& put) {
  put = 0;
  int fd = fd_of(h);
  if (fd < 0) return h == kPrinterHandle ? kWriteFault : kInvalidHandle;
  while (put < data.size()) {
    ssize_t n = ::write(fd, data.data() + put, data.size() - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk or a size limit: DOS reports success with fewer bytes written.
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return kOk;
      return errno == EBADF ? kAccessDenied : kWriteFault;
    }
    if (n == 0) break;
    put += std::size_t(n);
  }
  return kOk;
}

int seek(Handle h, int64_t offset, SeekFrom from, int64_t& position) {
  int fd = fd_of(h);
  if (fd < 0) return kInvalidHandle;
  int whence = from == kFromStart ? SEEK_SET : from == kFromCurrent ? SEEK_CUR
             : from == kFromEnd ? SEEK_END : -1;
  if (whence < 0) return kInvalidFunction;
  off_t r = ::lseek(fd, off_t(offset), whence);
  if (r < 0) return kInvalidFunction;
  position = int64_t(r);
  return kOk;
}

int close(Handle h) {
  if (h >= 0 && h <= 2) return kOk;  // the standard streams stay open for the program
  if (h == kPrinterHandle) {
    if (printer_fd < 0) return kInvalidHandle;
    ::close(printer_fd);
    printer_fd = -1;
    return kOk;
  }
  int fd = fd_of(h);
  if (fd < 0) return kInvalidHandle;
  EndingSignalsHeld held;
  file_fds[h] = -1;
  files::Replacement& r = pending[h];
  if (r.fd < 0) return ::close(fd) == 0 ? kOk : kWriteFault;
  int code = 0;
  own_change(r.target, Change::adds, [&] {
    code = files::finish_replacement(r);
    return code == 0;
  });
  if (code == 0) return kOk;
  if (code == files::kNotRegularFile || code == EEXIST) return kAccessDenied;
  return code == ENOSPC || code == EDQUOT || code == EIO ? kWriteFault : path_error(code, r.target);
}

int discard(Handle h) {
  int fd = fd_of(h);
  if (h < kFirstFileHandle || fd < 0) return close(h);
  EndingSignalsHeld held;
  file_fds[h] = -1;
  files::Replacement& r = pending[h];
  if (r.fd < 0) return ::close(fd) == 0 ? kOk : kWriteFault;
  if (r.unnamed) {
    files::abandon_replacement(r);
    return kOk;
  }
  own_change(r.temp, Change::temporary, [&] {
    files::abandon_replacement(r);
    return true;
  });
  return kOk;
}

bool defer_ending(int signal_number) {
  if (files_changing == 0) return false;
  deferred_signal = signal_number;
  return true;
}

void close_files_now(int64_t modified) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(modified), 0}};
  for (int h = kFirstFileHandle; h < kHandles; ++h) {
    if (file_fds[h] < 0) continue;
    files::Replacement& r = pending[h];
    if (r.fd >= 0) {
      ::futimens(r.fd, times);
      files::finish_replacement(r);
    } else {
      ::close(file_fds[h]);
    }
    file_fds[h] = -1;
  }
}

void prepare_process() {
  // A standard stream that the program was started without is opened on the null
  // device, so that no file the program opens later takes its number.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  // A file size limit then shows as a full disk, with the program's own handling of it,
  // instead of ending the program in the middle of a write.
  ::signal(SIGXFSZ, SIG_IGN);
}

int remove(std::string_view path) {
  if (is_null_device(path)) return kAccessDenied;
  std::string target = existing_case(path);
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return path_error(errno, target);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  int code = kOk;
  own_change(target, Change::removes, [&] {
    if (::unlink(target.c_str()) == 0) return true;
    code = path_error(errno, target);
    return false;
  });
  return code;
}

int get_attributes(std::string_view path, uint8_t& attributes) {
  attributes = 0;
  if (is_null_device(path)) return kOk;
  std::string target = existing_case(path);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return path_error(errno, target);
  attributes = attributes_of(split_path(target).second, st);
  return kOk;
}

int file_date(std::string_view path, uint8_t& attributes, uint16_t& date, uint16_t& time) {
  const std::string target(path);
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return path_error(errno, target);
  attributes = attributes_of(split_path(target).second, st);
  date = dos_date(st.st_mtime);
  time = dos_time(st.st_mtime);
  return kOk;
}

bool is_device(Handle h) {
  int fd = fd_of(h);
  if (fd < 0) return h <= kPrinterHandle;
  struct stat st;
  return ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
}

void set_printer(int posix_fd) {
  if (printer_fd >= 0 && printer_fd != posix_fd) ::close(printer_fd);
  printer_fd = posix_fd;
}

int set_file_time(Handle h, uint16_t date, uint16_t time) {
  int fd = fd_of(h);
  if (fd < 0) return kInvalidHandle;
  // A device has no date; never touch /dev/null's. A created file is a regular file.
  const bool created = h >= kFirstFileHandle && h < kHandles && pending[h].fd >= 0;
  if (!created && is_device(h)) return kOk;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(unix_time(date, time));
  times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0 ? kOk : kAccessDenied;
}

// DOS dates run from 1980 to 2107; moments outside are held at the nearest end.
namespace {
struct tm local_moment(int64_t t) {
  time_t tt = time_t(t);
  struct tm tm {};
  ::localtime_r(&tt, &tm);
  if (tm.tm_year < 80) {
    tm = {};
    tm.tm_year = 80;
    tm.tm_mday = 1;
  } else if (tm.tm_year > 207) {
    tm = {};
    tm.tm_year = 207;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
  }
  return tm;
}
}  // namespace

uint16_t dos_date(int64_t t) {
  struct tm tm = local_moment(t);
  return uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

uint16_t dos_time(int64_t t) {
  struct tm tm = local_moment(t);
  return uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int64_t unix_time(uint16_t date, uint16_t time) {
  // The time zone is read once a run: mktime would look at the zone's file again for
  // every date. The local time is taken as universal time first, then moved by the
  // zone's offset at that moment, and once more by the offset at the moment found (a
  // date on the other side of a change of summer time).
  static const bool zone_read = (::tzset(), true);
  (void)zone_read;
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  const time_t as_universal = ::timegm(&tm);
  time_t t = as_universal;
  for (int round = 0; round < 2; ++round) {
    struct tm local {};
    ::localtime_r(&t, &local);
    t = as_universal - local.tm_gmtoff;
  }
  return int64_t(t);
}

namespace {
// Fills the found entry from the next name that still exists and is wanted.
int next_found(FindData& f) {
  while (f.next < f.entries.size()) {
    const std::string& name = f.entries[f.next++];
    std::string full = f.directory + name;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) continue;  // gone, or a dangling link
    uint8_t a = attributes_of(name, st);
    // Hidden and system files and directories are found only when asked for.
    if ((a & (kHidden | kSystem | kDirectory)) & ~f.wanted) continue;
    f.name = name;
    f.attributes = a;
    f.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
    f.date = dos_date(st.st_mtime);
    f.time = dos_time(st.st_mtime);
    return kOk;
  }
  return kNoMoreFiles;
}
}  // namespace

int find_first(std::string_view pattern, uint8_t attributes, FindData& found) {
  found = FindData{};
  auto [dir, name] = split_path(pattern);
  found.directory = dir;
  found.wanted = attributes;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : path_error(errno, dir);
  while (dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (wildcard_match(name, entry)) found.entries.emplace_back(entry);
  }
  ::closedir(d);
  // The directory's own order depends on the file system; byte order is the same
  // everywhere.
  std::sort(found.entries.begin(), found.entries.end());
  int r = next_found(found);
  return r;
}

int find_next(FindData& found) { return next_found(found); }

}  // namespace dos
