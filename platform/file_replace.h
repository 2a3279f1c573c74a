// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Writing a file whole or not at all. The bytes go to a new temporary file in the
// target's folder; only when it is complete does it take the target's name, in one step.
// So a file of that name is never truncated in place: a hard link to it elsewhere, or a
// reader that has it open (an archive being extracted), keeps the old bytes, and two
// writers never mix their bytes in one file.
//
// A target that is there and is not a regular file (a directory, a device, a FIFO, a
// socket, a symbolic link) is refused and left as it is. A target that was not there at
// the start takes the new file only while its name is still free: a file that appeared
// meanwhile is never replaced.
//
// A replaced file's permission bits pass to the new one, and so do its owner and group
// where the process may give them (run as the superuser); a new file gets the
// permissions that the user's file mask leaves.
#pragma once
#include <string>

namespace files {

struct Replacement {
  int fd = -1;           // the temporary file, open for reading and writing
  std::string target;    // the name it takes when done
  std::string temp;      // its own name until then ("/proc/self/fd/N" for an unnamed one)
  bool replaces = false; // a regular file of the target's name was there at the start
  bool unnamed = false;  // a file without a name in the folder until it takes its own
};

// Refusal of a target that is there but is not a regular file.
constexpr int kNotRegularFile = -1;

// Makes the temporary file beside target. Returns 0, kNotRegularFile, or the errno value
// of the failing call.
int begin_replacement(const std::string& target, Replacement& r);

// A target whose name the caller found free: the new file is made without a name in the
// target's folder (O_TMPFILE) and is linked under the target's name when complete, so
// that the name is added to the folder once and no partial file ever shows there.
// Returns 0, kNoUnnamedFiles where the file system or the system cannot make such a file
// (begin_replacement then serves), or the errno value of the failing call.
constexpr int kNoUnnamedFiles = -2;
int begin_unnamed_file(const std::string& target, Replacement& r);

// Closes the temporary file and gives it the target's name. On failure the temporary
// file is removed and the target stays as it was. Returns 0, kNotRegularFile (the
// target became something else meanwhile), EEXIST (a file of the name appeared
// meanwhile), or the errno value of the failing call. Safe in a signal handler.
int finish_replacement(Replacement& r);

// Closes and removes the temporary file; the target stays as it was.
void abandon_replacement(Replacement& r);

// A text for a code of the routines above.
std::string replacement_error(int code);

}  // namespace files
