// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/command_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/picture_files.h"
#include "painter/main_menu.h"
#include "painter/picture_commands.h"
#include "platform/dos.h"

namespace painter {

namespace {

constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The temporary file of the output while it is written, removed when a signal ends the
// program; the handler may use only this record. A signal that was ignored when the
// program started (nohup) stays ignored.
struct Cleanup {
  // A fixed array, because a signal handler must not depend on a string's heap memory; begin
  // refuses a name that does not fit with its closing zero.
  char path[4096] = "";
  volatile sig_atomic_t armed = 0;
  struct sigaction before[kEndingSignalCount];
};
Cleanup cleanup;

// Restoring the default action and raising the signal again makes the program end by that signal,
// so the parent process sees the true cause. Only async-signal-safe calls may be added here.
extern "C" void remove_output_and_end(int sig) {
  if (cleanup.armed) ::unlink(cleanup.path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void arm_cleanup() {
  cleanup.armed = 1;
  for (int i = 0; i < kEndingSignalCount; ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &cleanup.before[i]);
    // The old action is already stored, so disarm_cleanup can restore all the signals alike.
    if (cleanup.before[i].sa_handler == SIG_IGN) continue;
    struct sigaction on_signal {};
    on_signal.sa_handler = remove_output_and_end;
    sigemptyset(&on_signal.sa_mask);
    ::sigaction(kEndingSignals[i], &on_signal, nullptr);
  }
}

void disarm_cleanup() {
  // The stored actions mean something only after arm_cleanup; without this test, stale or empty
  // ones would be installed.
  if (!cleanup.armed) return;
  for (int i = 0; i < kEndingSignalCount; ++i) ::sigaction(kEndingSignals[i], &cleanup.before[i], nullptr);
  cleanup.armed = 0;
}

}  // namespace

int fail(int status, const std::string& message, bool with_usage) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (with_usage) std::fputs(kPictureCommandsUsage, stderr);
  return status;
}

int usage_error(const std::string& message) { return fail(kUsageError, "koldar: " + message, true); }

// The DOS code is also the command's exit status. A code without a known meaning gets a general
// text for the direction.
int io_error(int code, Doing doing, const std::string& file) {
  const bool reading = doing == kReading;
  const char* meaning = formats::io_error_meaning(code);
  if (!meaning) meaning = reading ? "CANNOT READ" : "CANNOT WRITE";
  return fail(code, "KOLDAR: I/O ERROR #" + std::to_string(code) + (reading ? " READING " : " WRITING ") +
                        file + " (" + meaning + ")");
}

bool OutputFile::disk_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

int OutputFile::error_of(int err, const std::string& path) {
  return disk_full(err) ? formats::kShortWrite : dos::path_error(err, path);
}

// Returns 0 or a DOS code. lstat looks at the name itself and not at a link's target, and a
// regular file without the owner's write permission is refused before anything is created.
int OutputFile::begin(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    return dos::kAccessDenied;
  // The signals are held while the temporary file is made and noted, so that none can
  // come between the two.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  int r = files::begin_replacement(path, file);
  if (r == 0 && file.temp.size() >= sizeof cleanup.path) {
    files::abandon_replacement(file);
    r = ENAMETOOLONG;
  }
  if (r == 0) {
    std::memcpy(cleanup.path, file.temp.c_str(), file.temp.size() + 1);
    arm_cleanup();
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return r == 0 ? 0 : error_of(r, path);
}

// The system may take only part of the bytes, so the loop goes on with the rest. An interrupted
// call is repeated, while a call that takes nothing counts as a full disk instead of looping for
// ever.
int OutputFile::write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 || disk_full(errno) ? formats::kShortWrite : dos::kWriteFault;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int OutputFile::commit() {
  // The data must reach the disk before the name changes, or a crash could leave the final name on
  // an incomplete file. EINVAL is let pass because it means that the descriptor does not support
  // syncing.
  if (::fsync(file.fd) != 0 && errno != EINVAL) {
    // The code is worked out before abandon, whose own system calls may change errno.
    const int code = error_of(errno, file.target);
    abandon();
    return code;
  }
  const std::string target = file.target;
  const int r = files::finish_replacement(file);
  disarm_cleanup();
  return r == 0 ? 0 : error_of(r, target);
}

int OutputFile::finish(bool written, int sink_error) {
  if (written) return commit();
  abandon();
  return sink_error ? sink_error : static_cast<int>(dos::kWriteFault);
}

void OutputFile::abandon() {
  if (file.fd < 0) return;
  // The handlers are taken down last, so a signal during the removal still finds the temporary
  // name.
  files::abandon_replacement(file);
  disarm_cleanup();
}

int formula_of_file(const std::string& path, std::string_view kind) {
  const std::size_t slash = path.rfind('/');
  const std::size_t point = path.rfind('.');
  // A point before the last slash belongs to a folder: "a.mgr/b" has no extension.
  if (point == std::string::npos || (slash != std::string::npos && point < slash)) return 0;
  std::string ext = path.substr(point + 1);
  for (char& ch : ext) ch = dos::upper_case(ch);
  for (int formula = 1; formula <= 4; ++formula)
    if (ext == type_letter_of(formula) + std::string(kind)) return formula;
  return 0;
}

// At least one character other than a slash must precede the extension, so "a.gif" passes but
// ".gif" and "dir/.gif" do not. The extension must be given in lower case, as only the path's end
// is converted.
bool ends_in(const std::string& path, std::string_view extension) {
  const std::size_t n = extension.size();
  if (path.size() < n + 1 || path[path.size() - n - 1] == '/') return false;
  std::string ext = path.substr(path.size() - n);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension;
}

long number_of(std::string_view text, long most) {
  // Nine digits reach at most 999999999, which fits a 32-bit long, so the sum below cannot
  // overflow. Leading zeros count towards the nine.
  if (text.empty() || text.size() > 9) return -1;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= most ? n : -1;
}

bool parse_size(std::string_view text, int least, int most, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  const long w = number_of(text.substr(0, x), most);
  const long h = number_of(text.substr(x + 1), most);
  // A side that is no number arrives as -1 and fails here too, provided least is not negative.
  // Width and height are set only when both sides pass.
  if (w < least || h < least) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

int read_command_palette(const std::string& name, gfx::Palette& palette) {
  palette = palette_from_text(kDefaultPaletteText);
  if (name.empty()) return 0;
  if (int r = formats::read_palette_record(name, palette)) return io_error(r, kReading, name);
  return 0;
}

bool parse_delay(std::string_view text, int& hundredths) {
  const long ms = number_of(text, kMostDelayMs);
  if (ms < kLeastDelayMs) return false;
  // Adding 5 rounds to the nearest: 24 ms gives 2 and 25 ms gives 3. The greatest delay, 655350
  // ms, gives 65535, the most an unsigned 16-bit word holds.
  hundredths = static_cast<int>((ms + 5) / 10);
  return true;
}

}  // namespace painter
