// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Whole-file replacement through a temporary file and a rename, and new files that
// stay without a name until they are linked under theirs.
#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace files {
namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name that no one else picks: the process, the moment and a count, in hexadecimal.
// It starts with a point, so that the programs' own directory searches pass over it.
std::string temporary_name(const std::string& folder, unsigned attempt) {
  // Files may be begun on several threads at once.
  static std::atomic<unsigned long> count{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long long mix = (unsigned long long)(now.tv_nsec) * 2654435761ull ^
                                 (unsigned long long)(::getpid()) << 32 ^ (count.fetch_add(1) + 1 + attempt);
  char name[32];
  std::snprintf(name, sizeof name, ".tmp-%012llx", mix & 0xFFFFFFFFFFFFull);
  return folder + name;
}

// The new file takes a free name only: a file that is there already stays.
int link_without_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE  // not in the browser build's C library
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system without that kind of rename: a hard link fails on a taken name too.
  if (::link(from, to) == 0) {
    ::unlink(from);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Nor hard links: a look just before an ordinary rename is the best there is.
  struct stat st;
  if (::lstat(to, &st) == 0) return EEXIST;
  return ::rename(from, to) == 0 ? 0 : errno;
}

// The file that takes an existing file's place is readable and writable by the same
// people: its owner and group where the process may give them (the superuser may), and
// its permission bits. The set-user and set-group bits are not carried over: what is
// written here is data, not a program to run as someone else.
void keep_access(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not allowed to give the file away: it stays the process's own, in its group.
  }
  ::fchmod(fd, old.st_mode & 0777);
}

}  // namespace

int begin_replacement(const std::string& target, Replacement& r) {
  r = Replacement{};
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
    r.replaces = true;
  } else if (errno != ENOENT) {
    return errno;
  }
  const std::string folder = folder_of(target);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporary_name(folder, attempt);
    // Created with every permission the user's file mask leaves, as an ordinary new file.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (r.replaces) keep_access(fd, st);
      r.fd = fd;
      r.target = target;
      r.temp = std::move(temp);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int begin_unnamed_file(const std::string& target, Replacement& r) {
  r = Replacement{};
#ifdef O_TMPFILE  // not in the browser build's C library
  // A process without the privilege to link the file from its descriptor links it
  // through its /proc name, which any user may do: without /proc, no unnamed files.
  static const bool proc_links = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc_links) return kNoUnnamedFiles;
  const std::string folder = folder_of(target);
  // Created with every permission the user's file mask leaves, as an ordinary new file.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A file system or system without such files; any other failure is the folder's.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kNoUnnamedFiles;
    return errno;
  }
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  r.fd = fd;
  r.target = target;
  r.temp = link;
  r.unnamed = true;
  return 0;
#else
  (void)target;
  return kNoUnnamedFiles;
#endif
}

namespace {

// An unnamed file takes the name only while it is free; the link fails on any entry of
// that name, which is then told apart as the named path tells it. The file is closed
// only after the link, as closing it unlinked would lose it; a close that then fails
// takes the name away again.
int finish_unnamed(Replacement& r) {
  int result = 0;
#ifdef O_TMPFILE
  // A link from the descriptor itself saves the look-up of the /proc name where the
  // process may make one (it needs the privilege to find files without search rights).
  // Lock-free, as files are finished on several threads and in a signal handler.
  static std::atomic<int> descriptor_links{1};
  int linked = -1;
  if (descriptor_links) {
    linked = ::linkat(r.fd, "", AT_FDCWD, r.target.c_str(), AT_EMPTY_PATH);
    if (linked != 0 && (errno == ENOENT || errno == EPERM || errno == EINVAL)) descriptor_links = 0;
  }
  if (!descriptor_links) linked = ::linkat(AT_FDCWD, r.temp.c_str(), AT_FDCWD, r.target.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0) {
    result = errno;
    struct stat st;
    if (result == EEXIST && ::lstat(r.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      result = kNotRegularFile;
  }
#endif
  const bool closed = ::close(r.fd) == 0;
  const int close_error = errno;
  r.fd = -1;
  if (result == 0 && !closed) {
    ::unlink(r.target.c_str());
    result = close_error;
  }
  return result;
}

}  // namespace

int finish_replacement(Replacement& r) {
  if (r.fd < 0) return EBADF;
  if (r.unnamed) return finish_unnamed(r);
  int result = ::close(r.fd) == 0 ? 0 : errno;
  r.fd = -1;
  if (result == 0) {
    struct stat st;
    if (::lstat(r.target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode))
        result = kNotRegularFile;
      else if (!r.replaces)
        result = EEXIST;
      else if (::rename(r.temp.c_str(), r.target.c_str()) != 0)
        result = errno;
    } else {
      // Gone meanwhile, or never there: the name is taken only while it is free.
      result = link_without_replace(r.temp.c_str(), r.target.c_str());
    }
  }
  if (result != 0) ::unlink(r.temp.c_str());
  return result;
}

void abandon_replacement(Replacement& r) {
  if (r.fd < 0) return;
  ::close(r.fd);
  r.fd = -1;
  if (!r.unnamed) ::unlink(r.temp.c_str());
}

std::string replacement_error(int code) {
  if (code == kNotRegularFile) return "not a regular file";
  if (code == EEXIST) return "a file of that name appeared meanwhile";
  return std::strerror(code);
}

}  // namespace files
