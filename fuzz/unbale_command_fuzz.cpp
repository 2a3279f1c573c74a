// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The whole program from its command line: options, the archive name with its
// wildcards, names, list files, output folders, the overwrite question and N, run as
// unbale_main runs it in a folder of its own. The input holds the arguments, each ended
// by a 0 byte, then a second 0 byte, then the answers read from standard input up to the
// next two 0 bytes, then an archive stored as F.ARC. Beside it the folder holds a few
// fixed archives (one with names that are no plain file names, one whose member is
// already there), a list file, the folders "out" and "out:" and a FIFO named like an
// archive. Nothing may appear outside that folder, only plain files may appear in it, and
// no temporary file may stay behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "unbale/io.h"
#include "unbale/state.h"
#include "unbale/tests/support/arc_writer.h"

namespace {

using arc_test::Bytes;

constexpr std::size_t kMaxArguments = 16;

using fuzz::each_entry;

void remove_tree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    each_entry(path, [&](const std::string& name) { remove_tree(path + "/" + name); });
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

struct FixedFiles {
  Bytes names_archive, existing_archive, list_file;
};

const FixedFiles& fixed_files() {
  static const FixedFiles files = [] {
    FixedFiles f;
    const Bytes text = arc_test::english_text(600, 3);
    std::vector<arc_test::Member> members;
    int method_index = 0;
    for (const char* name : {"P/R.SUB", "B0:X.TXT", "..", "ONE.TXT", "A*B.?", "TWO.DOC", "three.txt"}) {
      static const int kMethods[] = {2, 3, 4, 5, 6, 8, 9};
      members.push_back(arc_test::member(name, kMethods[method_index++ % 7], text));
    }
    members[1].date = 0;  // a date field of 0
    members[3].unpacked_size = 100;  // decodes past its length
    members[3].crc = arc_test::crc16(std::span(text).first(100));
    f.names_archive = arc_test::write_archive(members);
    f.existing_archive = arc_test::write_archive(std::vector{arc_test::member("EXISTS.TXT", 2, text)});
    const std::string list = "one.txt\r\n*.SUB P?R.* \x1A";
    f.list_file.assign(list.begin(), list.end());
    return f;
  }();
  return files;
}

// A path from the input stays inside the run's folder: no absolute path, no "..".
std::string confined(std::string argument) {
  for (char& c : argument)
    if (c == '\\') c = '/';
  const std::size_t start = !argument.empty() && argument[0] == '@' ? 1 : 0;
  while (argument.size() > start && argument[start] == '/') argument.erase(start, 1);
  for (std::size_t at; (at = argument.find("..")) != std::string::npos;) argument[at + 1] = '_';
  return argument;
}

// Takes the text up to the next two 0 bytes (or the end); the arguments are the pieces
// of that text between single 0 bytes.
std::string_view take_section(std::string_view& input) {
  const std::size_t end = input.find(std::string_view("\0\0", 2));
  const std::string_view section = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 2);
  return section;
}

// ".tmp-" and 12 hexadecimal digits: longer than any member's name can be.
bool temporary_name(const std::string& name) {
  return name.size() == 17 && name.starts_with(".tmp-") &&
         name.find_first_not_of("0123456789abcdefABCDEF", 5) == std::string::npos;
}

void check_folder(const std::string& folder, bool top) {
  each_entry(folder, [&](const std::string& name) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) std::abort();
    if (temporary_name(name)) std::abort();  // a temporary file left behind
    if (S_ISREG(st.st_mode)) return;
    if (top && S_ISFIFO(st.st_mode) && name == "FIFO.ARC") return;
    if (top && S_ISDIR(st.st_mode) && (name == "out" || name == "out:")) {
      check_folder(path, false);
      return;
    }
    std::abort();  // a link, a folder, a device or a FIFO the program made
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string& scratch = fuzz::scratch_dir();
  const std::string run_dir = scratch + "/run";
  // The fuzzer reads its corpus by paths relative to the folder it started in.
  static const std::string started_in = [] {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) std::abort();
    return std::string(here);
  }();
  static const bool once = [] {
    // Console output goes nowhere; the printer is the null device.
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0 || ::dup2(null_fd, 1) < 0) std::abort();
    ::close(null_fd);
    ::setenv("UNBALE_PRINTER", "/dev/null", 1);
    return true;
  }();
  (void)once;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view argument_text = take_section(input);
  const std::string_view answers = take_section(input);

  if (::chdir(scratch.c_str()) != 0) std::abort();
  remove_tree(run_dir);
  if (::mkdir(run_dir.c_str(), 0755) != 0) std::abort();
  const FixedFiles& fixed = fixed_files();
  fuzz::put_file("run/A.ARC", fixed.names_archive);
  fuzz::put_file("run/B.ARC", fixed.existing_archive);
  fuzz::put_file("run/EXISTS.TXT", Bytes{'o', 'l', 'd'});
  fuzz::put_file("run/L.LST", fixed.list_file);
  fuzz::put_file("run/F.ARC", std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
  if (::mkdir((run_dir + "/out").c_str(), 0755) != 0 || ::mkdir((run_dir + "/out:").c_str(), 0755) != 0 ||
      ::mkfifo((run_dir + "/FIFO.ARC").c_str(), 0644) != 0)
    std::abort();
  const std::string answers_path =
      fuzz::put_file("answers", std::span(reinterpret_cast<const uint8_t*>(answers.data()), answers.size()));
  const int answers_fd = ::open(answers_path.c_str(), O_RDONLY);
  if (answers_fd < 0 || ::dup2(answers_fd, 0) < 0) std::abort();
  ::close(answers_fd);
  if (::chdir(run_dir.c_str()) != 0) std::abort();

  std::vector<std::string> arguments{"unbale"};
  std::size_t from = 0;
  while (from <= argument_text.size() && arguments.size() <= kMaxArguments && !argument_text.empty()) {
    const std::size_t end = std::min(argument_text.find('\0', from), argument_text.size());
    arguments.push_back(confined(std::string(argument_text.substr(from, end - from))));
    from = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  fuzz::reset_extractor();
  const dos::Handle quiet = options.message_output;
  const int code = unbale_main(int(arguments.size()), argv.data());
  static const std::set<int> kExitCodes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 36};
  if (!kExitCodes.contains(code)) std::abort();
  fuzz::close_extractor_files();
  // -Q and -zz open a null device of their own for the messages.
  if (options.message_output != quiet && options.message_output > 2) dos::close(options.message_output);
  dos::set_printer(-1);

  if (::chdir(scratch.c_str()) != 0) std::abort();
  each_entry(scratch, [&](const std::string& name) {
    if (name != "run" && name != "answers") std::abort();  // written outside the folder
  });
  check_folder(run_dir, true);
  if (::chdir(started_in.c_str()) != 0) std::abort();
  return 0;
}
