// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Helpers of the extractor's tests: temporary folders, running the program, and
// archives built byte by byte.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tests/support/temp_folder.h"
#include "unbale/io.h"

namespace core_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline const std::string kFixtures = std::string(SOURCE_DIR) + "/testdata/arc";
inline const std::string kProgram = std::string(BUILD_DIR) + "/unbale";

// In a forked child: becomes build/unbale with these arguments (exit 127 when it cannot).
[[noreturn]] inline void exec_unbale(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(kProgram.c_str(), argv.data());
  ::_exit(127);
}

// DOS date and time of every fixture file: 1989-07-14 13:37:42.
constexpr uint16_t kDate = ((1989 - 1980) << 9) | (7 << 5) | 14;
constexpr uint16_t kTime = (13 << 11) | (37 << 5) | (42 / 2);

struct TempDir : test_support::TempFolder {
  TempDir() : TempFolder("unbale_core_") {}
};

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Result {
  int code = -1;
  std::string out;
};

// Runs the program in a folder with the given standard input; its output is collected.
inline Result run(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {}, long file_size_limit = 0) {
  std::string in_path = dir + "/.stdin", out_path = dir + "/.stdout";
  write_file(in_path, text_bytes(input));
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    if (file_size_limit > 0) {  // a disk that fills up
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    exec_unbale(args);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  Bytes out = read_file(out_path);
  r.out.assign(out.begin(), out.end());
  fs::remove(in_path);
  fs::remove(out_path);
  return r;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A member header: method 1 has no unpacked size field.
inline Bytes member(uint8_t method, const std::string& name, const Bytes& packed, uint16_t crc,
                    uint32_t unpacked, uint32_t packed_size) {
  // The marker, the method and the 13-byte name field, zero-filled behind the name.
  Bytes h(2 + 13, 0);
  h[0] = 0x1A;
  h[1] = method;
  std::memcpy(h.data() + 2, name.data(), std::min<std::size_t>(name.size(), 13));
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h.push_back(uint8_t(v >> (8 * i)));
  };
  le(packed_size, 4);
  le(kDate, 2);
  le(kTime, 2);
  le(crc, 2);
  if (method != 1) le(unpacked, 4);
  h.insert(h.end(), packed.begin(), packed.end());
  return h;
}

inline uint16_t crc(const Bytes& data) { return unbale::crc16_reference(data.data(), data.size(), 0); }

// A stored member of the given content.
inline Bytes stored(const std::string& name, const Bytes& content) {
  return member(2, name, content, crc(content), uint32_t(content.size()), uint32_t(content.size()));
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline const Bytes kEndMark{0x1A, 0x00};

}  // namespace core_test
