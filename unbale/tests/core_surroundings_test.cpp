// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extractor run in surroundings that the tests make: the archive as a member's name,
// hard links in the output folder, closed standard streams, a standard output that
// cannot be written, an archive behind 4 GiB of other data, a device as the archive, a
// file size limit, signals at the overwrite question and during a member, names with
// control bytes on a terminal, a member named NUL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <csignal>
#include <functional>
#include <set>

#include "core_util.h"
#include "unbale/tests/support/arc_writer.h"

using namespace core_test;

namespace {

struct Outcome {
  int code = -1;    // the exit code, or -1 when a signal ended the program
  int signal = 0;   // that signal
  std::string out;  // standard output
  std::string err;  // standard error output
};

// Runs the program in dir with standard input from /dev/null and both outputs into
// files; prepare runs in the child just before the program starts and may change the
// surroundings (close streams, set limits). A program still running after 60 seconds is
// ended with SIGALRM.
Outcome run_in(const std::string& dir, const std::vector<std::string>& args, std::function<void()> prepare = {},
           const std::vector<std::string>& env = {}) {
  const std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(::open("/dev/null", O_RDONLY), 0);
    ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    if (prepare) prepare();
    ::alarm(60);
    exec_unbale(args);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome r;
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  const Bytes out = read_file(out_path), err = read_file(err_path);
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  fs::remove(out_path);
  fs::remove(err_path);
  return r;
}

// The names in a folder, the program's own temporary files included.
std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const Bytes kOne = text_bytes("one\r\n");
const Bytes kLast = text_bytes("the last member\r\n");

// A member named like the archive that is being read replaces it only at its end: the
// members behind it (beyond the first 30 KiB that the input buffer holds) still come
// from the archive as it was.
TEST(Surroundings, MemberNamedLikeTheArchive) {
  TempDir dir;
  const Bytes big = arc_test::english_text(100000, 7);
  std::vector<arc_test::Member> members = {arc_test::member("t.arc", 2, kOne), arc_test::member("BIG.TXT", 2, big),
                                           arc_test::member("LAST.TXT", 9, kLast)};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  Outcome r = run_in(dir.path, {"-r", "T.ARC"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir / "T.ARC"), kOne);
  EXPECT_EQ(read_file(dir / "BIG.TXT"), big);
  EXPECT_EQ(read_file(dir / "LAST.TXT"), kLast);
  EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"BIG.TXT", "LAST.TXT", "T.ARC"}));
}

// A hard link in the output folder named like a member: the member gets the name, the
// file outside the folder that shares it keeps its bytes. A disk that fills while a
// member replaces a file leaves that file as it was.
TEST(Surroundings, ReplacedFilesAreNeverWrittenInPlace) {
  TempDir dir, outside;
  std::vector<arc_test::Member> members = {arc_test::member("ONE.TXT", 2, kOne),
                                           arc_test::member("BIG.TXT", 9, arc_test::english_text(200000, 5))};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  fs::create_directory(dir / "out");
  write_file(outside / "target", text_bytes("outside"));
  ASSERT_EQ(::link((outside / "target").c_str(), (dir / "out/ONE.TXT").c_str()), 0);
  write_file(dir / "out/BIG.TXT", text_bytes("old big"));
  Outcome r = run_in(dir.path, {"-r", "T.ARC", "out/"}, [] {
    rlimit limit{60000, 60000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.code, 7) << r.out;
  EXPECT_EQ(r.signal, 0);  // not ended by SIGXFSZ
  EXPECT_TRUE(r.out.ends_with("unSquashing: out/BIG.TXT\n\nUNBALE: Disk full file: out/BIG.TXT\n")) << r.out;
  EXPECT_EQ(read_file(outside / "target"), text_bytes("outside"));
  EXPECT_EQ(read_file(dir / "out/ONE.TXT"), kOne);
  EXPECT_EQ(read_file(dir / "out/BIG.TXT"), text_bytes("old big"));
  EXPECT_EQ(folder_names(dir / "out"), (std::vector<std::string>{"BIG.TXT", "ONE.TXT"}));
}

// Started with standard input closed, the program must not read the archive's bytes as
// answers: the question over an existing file is answered "n" at the end of the answers,
// however many "y" the archive holds behind it.
TEST(Surroundings, ClosedStandardInput) {
  TempDir dir;
  std::vector<arc_test::Member> members = {arc_test::member("A.TXT", 2, kOne),
                                           arc_test::member("Y.TXT", 2, Bytes(60000, 'y'))};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  write_file(dir / "A.TXT", text_bytes("kept"));
  Outcome r = run_in(dir.path, {"T.ARC"}, [] { ::close(0); });
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "overwrite (y/n)? n\nA.TXT not extracted.\n")) << r.out;
  EXPECT_EQ(read_file(dir / "A.TXT"), text_bytes("kept"));
  EXPECT_EQ(read_file(dir / "Y.TXT"), Bytes(60000, 'y'));
}

// Started with standard output (and error) closed, the messages go nowhere: neither into
// an extracted file nor into the printer file.
TEST(Surroundings, ClosedStandardOutput) {
  TempDir dir;
  std::vector<arc_test::Member> members = {arc_test::member("ONE.TXT", 2, kOne),
                                           arc_test::member("LAST.TXT", 3, kLast)};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  auto close_outputs = [] {
    ::close(1);
    ::close(2);
  };
  Outcome r = run_in(dir.path, {"T.ARC"}, close_outputs);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read_file(dir / "ONE.TXT"), kOne);
  EXPECT_EQ(read_file(dir / "LAST.TXT"), kLast);

  const std::string printer = dir / "PRINTER";
  write_file(printer, {});
  r = run_in(dir.path, {"-pb", "T.ARC"}, close_outputs, {"UNBALE_PRINTER=" + printer});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read_file(printer), cat({kOne, kLast}));
}

// A standard output that cannot be written (a full device, a pipe without reader, whether
// SIGPIPE was ignored or not) ends the program with exit code 7 and a message on the standard
// error output, for a member shown (-c) as for a listing (-v).
TEST(Surroundings, StandardOutputThatCannotBeWritten) {
  TempDir dir;
  std::vector<arc_test::Member> members = {arc_test::member("ONE.TXT", 2, kOne),
                                           arc_test::member("BIG.TXT", 2, arc_test::english_text(300000, 3))};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  auto full_device = [] { ::dup2(::open("/dev/full", O_WRONLY), 1); };
  auto closed_pipe = [] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(126);
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::signal(SIGPIPE, SIG_IGN);
  };
  // As a shell starts a pipeline: the signal at its default.
  auto closed_pipe_signal_default = [] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(126);
    ::close(fds[0]);
    ::dup2(fds[1], 1);
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> prepare;
  } cases[] = {
      {"-c into a full device", {"-c", "T.ARC"}, full_device},
      {"-v into a full device", {"-v", "T.ARC"}, full_device},
      {"-c into a closed pipe", {"-c", "T.ARC"}, closed_pipe},
      {"-cm into a closed pipe", {"-cm", "T.ARC"}, closed_pipe},
      {"-v into a closed pipe", {"-v", "T.ARC"}, closed_pipe},
      {"extraction into a closed pipe", {"-r", "T.ARC"}, closed_pipe},
      {"-c into a closed pipe, SIGPIPE not ignored", {"-c", "T.ARC"}, closed_pipe_signal_default},
      {"extraction into a closed pipe, SIGPIPE not ignored", {"-r", "T.ARC"}, closed_pipe_signal_default},
  };
  for (const Case& c : cases) {
    Outcome r = run_in(dir.path, c.args, c.prepare);
    EXPECT_EQ(r.code, 7) << c.what << ", signal " << r.signal;
    EXPECT_EQ(r.err, "\nUNBALE: Write error on standard output\n") << c.what;
  }
  // With -Q the messages stay silent; the exit code still tells.
  Outcome r = run_in(dir.path, {"-Q", "-c", "T.ARC"}, full_device);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.err, "");
}

// The printer fails as standard output does: exit code 7 and a message on the standard
// error output (none with -Q). A FIFO without a reader is no printer, told at once; with
// a reader it prints.
TEST(Surroundings, PrinterThatCannotBeWritten) {
  TempDir dir;
  std::vector<arc_test::Member> members = {arc_test::member("ONE.TXT", 2, kOne),
                                           arc_test::member("LAST.TXT", 2, kLast)};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  const std::string full = "UNBALE_PRINTER=/dev/full";
  Outcome r = run_in(dir.path, {"-p", "T.ARC"}, {}, {full});
  EXPECT_EQ(r.code, 7) << r.out;
  EXPECT_EQ(r.err, "\nUNBALE: Write error on printer: /dev/full\n") << r.out;
  r = run_in(dir.path, {"-Q", "-pb", "T.ARC"}, {}, {full});
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.err, "");

  const std::string fifo = dir / "LP";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  r = run_in(dir.path, {"-p", "T.ARC"}, {}, {"UNBALE_PRINTER=" + fifo});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(contains(r.out, "UNBALE: Can't create: <to printer> ONE.TXT - no printer at " + fifo + "\n")) << r.out;
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = run_in(dir.path, {"-p", "T.ARC"}, {}, {"UNBALE_PRINTER=" + fifo});
  EXPECT_EQ(r.code, 0) << r.out;
  Bytes printed(1000);
  const ssize_t n = ::read(reader, printed.data(), printed.size());
  ::close(reader);
  printed.resize(n > 0 ? std::size_t(n) : 0);
  EXPECT_EQ(printed, cat({kOne, {0x0C, 0x0D}, kLast, {0x0C, 0x0D}}));
}

// An archive whose second member lies beyond 4 GiB in a sparse file: the positions do
// not wrap round, every member is listed once and the listing ends.
TEST(Surroundings, ArchiveBeyondFourGiB) {
  TempDir dir;
  const std::string path = dir / "BIG.ARC";
  constexpr uint32_t kHole = 0xFFFFFFF0u;  // the first member's packed size
  arc_test::Member first = arc_test::member("HOLE.DAT", 2, {});
  first.packed_size = kHole;
  first.unpacked_size = kHole;
  const Bytes head = arc_test::header_bytes(first, kHole);
  std::vector<arc_test::Member> rest = {arc_test::member("BEHIND.TXT", 2, arc_test::english_text(50000, 1)),
                                        arc_test::member("LAST.TXT", 2, kLast)};
  const Bytes tail = arc_test::write_archive(rest);
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    const off_t behind = off_t(head.size()) + off_t(kHole);
    ASSERT_GT(behind, off_t(1) << 32);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), behind), ssize_t(tail.size()));
    ::close(fd);
  }
  Outcome r = run_in(dir.path, {"-v", "BIG.ARC"});
  EXPECT_EQ(r.code, 0) << r.out.substr(0, 2000);
  for (const char* name : {"HOLE.DAT ", "BEHIND.TXT ", "LAST.TXT "}) {
    const std::size_t at = r.out.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    EXPECT_EQ(r.out.find(name, at + 1), std::string::npos) << name << " listed twice";
  }
  EXPECT_TRUE(contains(r.out, "\n0003 ")) << r.out.substr(0, 2000);
}

// A character device is no archive: refused at once as a FIFO is, never searched.
TEST(Surroundings, DeviceAsArchive) {
  TempDir dir;
  fs::create_symlink("/dev/zero", dir / "ZERO.ARC");
  Outcome r = run_in(dir.path, {"-v", "ZERO.ARC"});
  EXPECT_EQ(r.code, 4) << r.out;
  EXPECT_TRUE(r.out.ends_with("\nUNBALE: Can't open archive: ZERO.ARC\n")) << r.out;
}

// A member named NUL (in any case) is a file like any other; only test mode's output is
// the null device.
TEST(Surroundings, MemberNamedNul) {
  TempDir dir;
  std::vector<arc_test::Member> members = {arc_test::member("NUL", 2, kOne), arc_test::member("nul.txt", 2, kLast)};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  Outcome r = run_in(dir.path, {"T.ARC"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir / "NUL"), kOne);
  EXPECT_EQ(read_file(dir / "nul.txt"), kLast);
  fs::remove(dir / "NUL");
  r = run_in(dir.path, {"-t", "T.ARC"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Testing: NUL           Ok\n")) << r.out;
  EXPECT_FALSE(fs::exists(dir / "NUL"));
}

// The program on a pseudo-terminal of the test's own: what it wrote, and the terminal's
// modes once it has ended.
struct TerminalRun {
  int code = -1;
  int signal = 0;
  std::string shown;
  bool echo = false;
  bool canonical = false;
};

// Runs the program with a new pseudo-terminal as its standard streams; when wait_for
// appears in the output and the terminal has been put into its answer mode (no echo),
// the signal is sent.
TerminalRun run_on_terminal(const std::string& dir, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& wait_for = {}, int signal = 0) {
  TerminalRun t;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return t;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::login_tty(::dup(slave));
    ::close(slave);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, SIG_DFL);
    ::alarm(60);
    exec_unbale(args);
  }
  bool sent = signal == 0;
  char buffer[4096];
  for (;;) {
    if (!sent && contains(t.shown, wait_for)) {
      termios modes{};
      for (int i = 0; i < 5000 && ::tcgetattr(slave, &modes) == 0 && (modes.c_lflag & ECHO); ++i) ::usleep(1000);
      ::kill(pid, signal);
      sent = true;
    }
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      t.shown.append(buffer, std::size_t(n));
      continue;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFEXITED(status)) t.code = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) t.signal = WTERMSIG(status);
      break;
    }
  }
  if (t.code < 0 && t.signal == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) t.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) t.signal = WTERMSIG(status);
  }
  termios modes{};
  if (::tcgetattr(slave, &modes) == 0) {
    t.echo = modes.c_lflag & ECHO;
    t.canonical = modes.c_lflag & ICANON;
  }
  ::close(master);
  ::close(slave);
  return t;
}

// A signal that ends the program from outside while it waits at the overwrite question
// leaves the terminal as it found it: echo and line editing on. The file is untouched.
TEST(Surroundings, TerminalRestoredAfterSignalsAtTheQuestion) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    TempDir dir;
    write_file(dir / "T.ARC", arc_test::write_archive(std::vector{arc_test::member("ONE.TXT", 2, kOne)}));
    write_file(dir / "ONE.TXT", text_bytes("kept"));
    TerminalRun t = run_on_terminal(dir.path, {"T.ARC"}, {}, "overwrite (y/n)? ", signal);
    EXPECT_TRUE(contains(t.shown, "overwrite (y/n)? ")) << signal;
    if (signal == SIGINT)
      EXPECT_EQ(t.code, 130);
    else
      EXPECT_EQ(t.signal, signal);
    EXPECT_TRUE(t.echo) << "signal " << signal;
    EXPECT_TRUE(t.canonical) << "signal " << signal;
    EXPECT_EQ(read_file(dir / "ONE.TXT"), text_bytes("kept"));
    EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"ONE.TXT", "T.ARC"})) << signal;
  }
}

// Control bytes in member names reach a terminal only as visible characters: "?" where
// the locale is not UTF-8, the IBM PC pictures where it is; in the listing, the progress
// lines of test mode and the line that gives a name's safe form.
TEST(Surroundings, ControlBytesInNamesShownVisibly) {
  TempDir dir;
  std::vector<arc_test::Member> members = {arc_test::member("A\x1B[2JB", 2, kOne),
                                           arc_test::member("C\rD\bE\x7F", 2, kOne)};
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  struct Case {
    const char* locale;
    std::vector<std::string> args;
    std::vector<std::string> shown;
  } cases[] = {
      {"LC_ALL=C", {"-v", "T.ARC"}, {"A?[2JB ", "C?D?E? "}},
      {"LC_ALL=C", {"-t", "T.ARC"}, {"Testing: A?[2JB", "Testing: C?D?E?"}},
      {"LC_ALL=C", {"-r", "T.ARC"}, {"UNBALE: A?[2JB saved as A_[2JB", "UNBALE: C?D?E? saved as C_D_E_"}},
      {"LC_ALL=C.UTF-8", {"-v", "T.ARC"}, {"A\u2190[2JB ", "C\u266AD\u25D8E\u2302 "}},
      {"LC_ALL=C.UTF-8", {"-r", "T.ARC"},
       {"UNBALE: A\u2190[2JB saved as A_[2JB", "UNBALE: C\u266AD\u25D8E\u2302 saved as C_D_E_"}},
  };
  for (const Case& c : cases) {
    TerminalRun t = run_on_terminal(dir.path, c.args, {c.locale});
    for (const auto& s : c.shown) EXPECT_TRUE(contains(t.shown, s)) << c.locale << " " << c.args[0] << "\n" << t.shown;
    EXPECT_FALSE(contains(t.shown, "\x1B")) << c.locale << " " << c.args[0];
    EXPECT_FALSE(contains(t.shown, "\b")) << c.locale << " " << c.args[0];
    EXPECT_FALSE(contains(t.shown, "\x7F")) << c.locale << " " << c.args[0];
    EXPECT_FALSE(contains(t.shown, "C\rD")) << c.locale << " " << c.args[0];
  }
}

// Ctrl-C while a large member is written: the partial file takes the member's name,
// dated at the start of 1970, so that a later run with -n replaces it with the whole.
TEST(Surroundings, PartialFileAfterCtrlCIsReplacedByNewerOnly) {
  TempDir dir;
  const std::size_t size = std::size_t(128) << 20;  // packed to about a megabyte of runs
  write_file(dir / "T.ARC", arc_test::write_archive(std::vector{arc_test::member("BIG.DAT", 3, Bytes(size, 0))}));
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
    ::dup2(::open("/dev/null", O_RDWR), 0);
    ::dup2(::open("/dev/null", O_RDWR), 1);
    ::execl(kProgram.c_str(), kProgram.c_str(), "T.ARC", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The signal comes once the member's file holds its first bytes; the file being
  // written may have no name yet, so it is looked for among the program's open files.
  bool writing = false;
  const std::string open_files = "/proc/" + std::to_string(pid) + "/fd";
  for (int i = 0; i < 2000000 && !writing; ++i) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(open_files, ec)) {
      std::error_code link_ec, size_ec;
      const std::string file = fs::read_symlink(e.path(), link_ec).string();
      if (link_ec || file.rfind(dir.path + "/", 0) != 0 || file == dir.path + "/T.ARC") continue;
      if (fs::file_size(e.path(), size_ec) > 0 && !size_ec) writing = true;
    }
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(writing);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 130) << "the member was done before the signal";
  struct stat st;
  ASSERT_EQ(::stat((dir / "BIG.DAT").c_str(), &st), 0);
  EXPECT_LT(std::size_t(st.st_size), size);
  EXPECT_EQ(st.st_mtime, 0);
  EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"BIG.DAT", "T.ARC"}));
  Outcome r = run_in(dir.path, {"-n", "T.ARC"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(fs::file_size(dir / "BIG.DAT"), size);
}

// Ctrl-C in a run of many small members, whose files are finished off the main thread:
// every member whose progress line was followed by the next one's is there whole, with its
// date; the member of the last line shown is whole or not there at all; nothing else is
// left in the folder.
TEST(Surroundings, CtrlCAmongSmallMembers) {
  TempDir dir;
  constexpr int kMembers = 6000;
  std::vector<arc_test::Member> members;
  for (int k = 0; k < kMembers; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", k);
    members.push_back(arc_test::member(name, 2, arc_test::english_text(100, uint32_t(k))));
  }
  write_file(dir / "T.ARC", arc_test::write_archive(members));
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
    ::dup2(::open("/dev/null", O_RDWR), 0);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::alarm(60);
    exec_unbale({"T.ARC"});
  }
  ::close(out[1]);
  std::string shown;
  bool sent = false;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    shown.append(buffer, std::size_t(n));
    if (!sent && contains(shown, " Extracting: F1000.TXT\n")) {
      ::kill(pid, SIGINT);
      sent = true;
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 130) << "the run was done before the signal";
  std::vector<int> reported;
  for (std::size_t at = 0; (at = shown.find(" Extracting: F", at)) != std::string::npos; ++at)
    reported.push_back(std::stoi(shown.substr(at + 14, 4)));
  ASSERT_GE(reported.size(), 1001u);
  const int64_t dated = dos::unix_time(arc_test::kDate, arc_test::kTime);
  std::set<std::string> expected = {"T.ARC"};
  for (std::size_t i = 0; i < reported.size(); ++i) {
    const int k = reported[i];
    ASSERT_EQ(k, int(i));
    const std::string name = members[std::size_t(k)].name;
    const bool last = i + 1 == reported.size();
    if (last && !fs::exists(dir / name)) continue;
    expected.insert(name);
    EXPECT_EQ(read_file(dir / name), members[std::size_t(k)].data) << name;
    struct stat st;
    EXPECT_EQ(::stat((dir / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mtime, dated) << name;
  }
  const std::vector<std::string> names = folder_names(dir.path);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

}  // namespace

// Two runs that extract a member of the same name into one folder at the same time: the
// file ends up whole from one of them, never mixed; a run that finds the name taken by
// the other when its file is done says so.
TEST(Surroundings, TwoExtractionsIntoOneFolderAtOnce) {
  TempDir dir;
  const std::size_t size = std::size_t(32) << 20;
  write_file(dir / "A.ARC", arc_test::write_archive(std::vector{arc_test::member("SAME.DAT", 3, Bytes(size, 'a'))}));
  write_file(dir / "B.ARC", arc_test::write_archive(std::vector{arc_test::member("SAME.DAT", 3, Bytes(size, 'b'))}));
  fs::create_directory(dir / "out");
  std::vector<pid_t> runs;
  for (const char* archive : {"A.ARC", "B.ARC"}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
      ::dup2(::open("/dev/null", O_RDWR), 0);
      ::dup2(::open((std::string(archive) + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::execl(kProgram.c_str(), kProgram.c_str(), "-r", archive, "out/", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    runs.push_back(pid);
  }
  int refused = 0;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    int status = 0;
    ::waitpid(runs[k], &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const Bytes out = read_file(dir / (k == 0 ? "A.ARC.out" : "B.ARC.out"));
    const bool said = contains(std::string(out.begin(), out.end()), "UNBALE: Can't create: out/SAME.DAT\n");
    EXPECT_EQ(WEXITSTATUS(status), said ? 1 : 0);
    refused += said;
  }
  const Bytes result = read_file(dir / "out/SAME.DAT");
  ASSERT_EQ(result.size(), size);
  const uint8_t first = result[0];
  EXPECT_TRUE(first == 'a' || first == 'b');
  EXPECT_EQ(std::count(result.begin(), result.end(), first), std::ptrdiff_t(size)) << "bytes of both members";
  EXPECT_LE(refused, 1);
  EXPECT_EQ(folder_names(dir / "out"), (std::vector<std::string>{"SAME.DAT"}));
}
