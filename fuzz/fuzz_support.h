// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Shared pieces of the fuzz targets: a scratch folder for the files a target reads, and
// the extractor run in-process.
#pragma once
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "unbale/messages.h"

namespace fuzz {

// A folder made once per process (on /dev/shm when there is one), removed at exit.
const std::string& scratch_dir();
// Calls f with the name of every entry of a folder but "." and "..".
template <typename F>
void each_entry(const std::string& folder, F f) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) std::abort();
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") f(name);
  }
  ::closedir(d);
}

// Writes the bytes as the file name in the scratch folder; returns its path.
std::string put_file(const std::string& name, std::span<const uint8_t> data);

// Writes the archive bytes behind kArchiveLead zero bytes: the header search passes over
// them as over a program in front of an archive, and the archive's first 2,048 bytes then
// end the first block the extractor reads, so members cross a refill of its input.
constexpr std::size_t kArchiveLead = 30720 - 2048;
std::string put_archive(const std::string& name, std::span<const uint8_t> data);

// What a fatal error of the extractor throws on its way to the end of the program.
using FatalExit = unbale::ProgramEnd;

// Sets the extractor's state to that of a fresh start (output block allocated once,
// messages to the null device, no options).
void reset_extractor();
// Opens the archive file for the extractor's input; false when it cannot.
bool open_archive(const std::string& path);
// Closes what a run left open (the archive, an output target).
void close_extractor_files();

}  // namespace fuzz
