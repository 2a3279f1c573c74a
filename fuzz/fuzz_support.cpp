// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos.h"
#include "unbale/io.h"
#include "unbale/messages.h"
#include "unbale/state.h"

namespace fuzz {

namespace {

// Gives fuzz runs in one process their files and a fresh extractor state. Both file writers end in
// put_file, which writes under the folder that scratch_dir makes on its first call and has removed
// at exit. A run calls reset_extractor before open_archive, because the reset replaces the archive
// state that holds the handle, and close_extractor_files last. A failed set-up step aborts the
// process, while a failed open is returned to the caller.
std::string made_dir;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void remove_scratch() {
  // FTW_DEPTH visits a folder after its contents, so remove() finds it empty; FTW_PHYS removes a
  // link itself without following it.
  if (!made_dir.empty()) ::nftw(made_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The block's limit as the allocation set it, put back by every reset in case a run changed it.
uint32_t full_limit = 0;
dos::Handle null_output = -1;

}  // namespace

const std::string& scratch_dir() {
  if (made_dir.empty()) {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = base + "/koldar-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    made_dir = templ;
    std::atexit(remove_scratch);
  }
  return made_dir;
}

std::string put_file(const std::string& name, std::span<const uint8_t> data) {
  const std::string path = scratch_dir() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < data.size()) {
    // write() may take fewer bytes than asked, so the loop goes on from done.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) std::abort();
    done += std::size_t(n);
  }
  ::close(fd);
  return path;
}

std::string put_archive(const std::string& name, std::span<const uint8_t> data) {
  std::vector<uint8_t> file(kArchiveLead, 0);
  file.insert(file.end(), data.begin(), data.end());
  return put_file(name, file);
}

void reset_extractor() {
  using namespace unbale;
  if (output_block.data == nullptr) {
    if (!allocate_output_block()) std::abort();
    full_limit = output_block.limit;
    if (dos::open("NUL", dos::kWrite, null_output) != dos::kOk) std::abort();
  }
  options = Options{};
  // Has to follow the line above, since fresh Options would drop the null device's handle.
  options.message_output = null_output;
  tally = Tally{};
  archive = Archive{};
  output_block.limit = full_limit;
  target = Target{};
}

bool open_archive(const std::string& path) {
  unbale::archive.archive_path = path;
  return dos::open(path, dos::kRead, unbale::archive.archive_handle) == dos::kOk;
}

void close_extractor_files() {
  using namespace unbale;
  if (archive.archive_handle >= 0) dos::close(archive.archive_handle);
  archive.archive_handle = -1;
  if (target.output.file_open) dos::close(target.output.handle);
  target.output.file_open = false;
}

}  // namespace fuzz
