// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// What the painter's tests share: a fresh folder under /tmp, whole files as bytes, a run
// of build/koldar on a script in a folder, and for routines run in this process a script
// for the display and a fresh picture state.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "painter/state.h"
#include "platform/display.h"
#include "platform/graphics.h"

namespace painter_test {

// The bytes of a file; none if it cannot be read.
inline std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct RunLimits {
  long file_bytes = 0;   // > 0: a disk that is full after that many bytes of a file
  unsigned seconds = 0;  // > 0: SIGALRM ends a run that takes longer
  // The file size limit's signal as the program finds it: ignored, or at its default
  // (which ends a program that does not ignore it itself).
  bool size_signal_ignored = true;
};

// Runs build/koldar with these arguments in the folder, which is its current directory:
// the exit status, or 128 plus the signal that ended it. Standard output is dropped;
// standard error goes to stderr.txt there and into messages.
inline int run_koldar_with(const std::string& dir, const std::vector<std::string>& args,
                           std::string& messages, RunLimits limits = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(err, 2);
    ::dup2(null, 1);
    if (limits.file_bytes > 0) {
      ::signal(SIGXFSZ, limits.size_signal_ignored ? SIG_IGN : SIG_DFL);
      struct rlimit lim = {rlim_t(limits.file_bytes), rlim_t(limits.file_bytes)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (limits.seconds > 0) ::alarm(limits.seconds);
    std::vector<char*> argv{const_cast<char*>("koldar")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(BUILD_DIR "/koldar", argv.data());
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::vector<uint8_t> err = read_bytes(dir + "/stderr.txt");
  messages.assign(err.begin(), err.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs build/koldar on the script as script.txt in the folder, which is its current
// directory: the exit status, or 128 plus the signal that ended it. Standard output is
// dropped; standard error goes to stderr.txt there and into messages.
inline int run_koldar(const std::string& dir, const std::string& script, std::string& messages,
                      RunLimits limits = {}) {
  std::ofstream(dir + "/script.txt") << script;
  return run_koldar_with(dir, {"--script", "script.txt"}, messages, limits);
}

// expect-pixel steps for every pixel of a region as it looks after draw() on a screen
// of colour 0.
template <typename Draw>
std::string expect_region(int x1, int y1, int x2, int y2, Draw draw) {
  gfx::InitGraph();
  draw();
  std::ostringstream s;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) s << "expect-pixel " << x << " " << y << " " << gfx::GetPixel(x, y) << "\n";
  return s.str();
}

// expect-pixel steps for the autosave's error dialog inside its frame, showing this code.
inline std::string expect_autosave_error(int code) {
  return expect_region(101, 101, 539, 179, [code] {
    gfx::SetFillStyle(4);
    gfx::Bar(100, 100, 540, 180);
    gfx::SetColor(15);
    gfx::Rectangle(100, 100, 540, 180);
    gfx::OutTextXY(118, 110, "AN I/O ERROR OCCURED WHILE AUTOSAVING THE PICTURE !");
    gfx::OutTextXY(110, 130, "CHECK HARDWARE AND SAVE THE PICTURE IN THE FILE MENU.");
    gfx::OutTextXY(140, 160, "ERROR #" + std::to_string(code));
    gfx::Rectangle(480, 158, 498, 168);
    gfx::OutTextXY(482, 160, "Ok");
  });
}

// Steps of the script display for the routine that the test runs next in this process.
inline void script(const std::string& text) {
  display::Script s;
  s.name = "test script";
  std::string error;
  ASSERT_TRUE(display::parse_script(text, s, error)) << error;
  display::start_script(std::move(s), "koldar");
}

// Every step has run.
inline void all_steps_ran() { EXPECT_EQ(display::finish(0), 0); }

// The painter as at start-up for a routine run in this process: a fresh picture state
// with blank strips, the graphics mode on, and the interface's palette as menu palette.
inline void fresh_painter() {
  painter::pic = painter::PictureState{};
  for (auto& strip : painter::pic.strips) strip.assign(formats::kPictureRecordBytes, 0);
  gfx::InitGraph();
  gfx::GetPalette(painter::pic.menu_palette);
}

}  // namespace painter_test
