// DOS file services over POSIX. DOS handles are small numbers: 0 to 2 are the standard
// streams, 3 the auxiliary device (none here), 4 the printer, and files take the
// handles from 5 up to the size of the handle table, as in a DOS process.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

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

std::string existing_case(std::string_view path) {
  struct stat st;
  std::string whole(path);
  if (::lstat(whole.c_str(), &st) == 0) return whole;
  auto [dir, name] = split_path(path);
  if (name.empty()) return whole;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return whole;
  // Several names that differ only in case: take the first in byte order, so that the
  // choice does not depend on the order of the directory.
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view candidate = e->d_name;
    if (same_name(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  ::closedir(d);
  return best.empty() ? whole : dir + best;
}

int create(std::string_view path, Handle& h) {
  h = -1;
  if (is_null_device(path)) return open(path, kReadWrite, h);
  std::string target = existing_case(path);
  struct stat st;
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))
    return kAccessDenied;  // a link, directory, FIFO or socket is never replaced
  // Nor is a read-only file, whoever runs the program: the superuser's writes would
  // otherwise pass over the attribute.
  if (exists && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return kAccessDenied;
  int fd;
  if (int r = open_checked(target, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666, fd)) return r;
  return new_handle(fd, h);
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

int seek(Handle h, int64_t offset, SeekFrom from, uint32_t& position) {
  int fd = fd_of(h);
  if (fd < 0) return kInvalidHandle;
  int whence = from == kFromStart ? SEEK_SET : from == kFromCurrent ? SEEK_CUR
             : from == kFromEnd ? SEEK_END : -1;
  if (whence < 0) return kInvalidFunction;
  off_t r = ::lseek(fd, off_t(offset), whence);
  if (r < 0) return kInvalidFunction;
  position = uint32_t(r);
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
  file_fds[h] = -1;
  return ::close(fd) == 0 ? kOk : kWriteFault;
}

int remove(std::string_view path) {
  if (is_null_device(path)) return kAccessDenied;
  std::string target = existing_case(path);
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return path_error(errno, target);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  return ::unlink(target.c_str()) == 0 ? kOk : path_error(errno, target);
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
  if (is_device(h)) return kOk;  // a device has no date; never touch /dev/null's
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
  struct tm tm {};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return int64_t(::mktime(&tm));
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
