// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extractor run as a program on the fixture archives and on damaged archives built
// here: extracted bytes and dates, messages, questions and exit codes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <ctime>

#include "core_util.h"

using namespace core_test;

namespace {

std::string fixture(const std::string& name) { return kFixtures + "/" + name; }
Bytes original(const std::string& name) { return read_file(kFixtures + "/src/" + name); }

int64_t local_fixture_time() {
  std::tm t{};
  t.tm_year = 89;
  t.tm_mon = 6;
  t.tm_mday = 14;
  t.tm_hour = 13;
  t.tm_min = 37;
  t.tm_sec = 42;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

void expect_extracted(const TempDir& dir, const std::string& name, const std::string& folder = "") {
  EXPECT_EQ(read_file(dir / (folder + name)), original(name)) << name;
  struct stat st;
  ASSERT_EQ(::stat((dir / (folder + name)).c_str(), &st), 0) << name;
  EXPECT_EQ(st.st_mtime, local_fixture_time()) << name;
}

// Every member of the stored, packed and squeezed methods, byte for byte, with its date.
TEST(Fixtures, ExtractIdenticalWithDate) {
  struct Case {
    const char* archive;
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"stored.arc", {"EMPTY.TXT", "NOISE.BIN", "ONE.TXT", "TEXT.TXT"}},
      {"squeezed.arc", {"SKEW.DAT", "TEXT.TXT", "EMPTY.TXT", "ONE.TXT", "MARKS.DAT"}},
      {"mixed.arc", {"DISKCALL.COM", "EMPTY.TXT", "NOISE.BIN", "ONE.TXT", "RUNS.DAT"}},
      {"prefixed.arc", {"DISKCALL.COM", "EMPTY.TXT", "NOISE.BIN", "ONE.TXT", "RUNS.DAT"}},
      {"old.arc", {"ONE.TXT", "SKEW.DAT", "NOISE.BIN", "DISKCALL.COM"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    Result r = run(dir.path, {fixture(c.archive)});
    EXPECT_TRUE(contains(r.out, "Unarcing: " + fixture(c.archive) + "\n")) << c.archive;
    for (const auto& m : c.members) expect_extracted(dir, m);
  }
}

// A date field of 0 names no day: the file gets 1980-01-01 00:00, the earliest DOS date;
// any other date and time are taken as they stand.
TEST(Fixtures, DateFieldZeroIsTheEarliestDosDate) {
  auto dated = [](const std::string& name, uint16_t date, uint16_t time) {
    Bytes m = stored(name, text_bytes("x"));
    m[19] = uint8_t(date), m[20] = uint8_t(date >> 8), m[21] = uint8_t(time), m[22] = uint8_t(time >> 8);
    return m;
  };
  auto local = [](int day, int hour) {
    std::tm t{};
    t.tm_year = 80, t.tm_mon = 0, t.tm_mday = day, t.tm_hour = hour, t.tm_isdst = -1;
    return std::mktime(&t);
  };
  const struct {
    const char* name;
    uint16_t date, time;
    std::time_t expected;
  } cases[] = {
      {"ZERO", 0, 0, local(1, 0)},
      {"ZERODATE", 0, 0x6000, local(1, 0)},
      {"JAN1", (1 << 5) | 1, 0x6000, local(1, 12)},
      {"JAN2", (1 << 5) | 2, 0, local(2, 0)},
  };
  TempDir dir;
  Bytes archive;
  for (const auto& c : cases) archive = cat({archive, dated(c.name, c.date, c.time)});
  write_file(dir / "D.ARC", cat({archive, kEndMark}));
  Result r = run(dir.path, {"D"});
  EXPECT_EQ(r.code, 0) << r.out;
  for (const auto& c : cases) {
    struct stat st;
    ASSERT_EQ(::stat((dir / c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mtime, c.expected) << c.name;
  }
}

TEST(Fixtures, TestModeLines) {
  TempDir dir;
  Result r = run(dir.path, {"-t", fixture("stored.arc")});
  EXPECT_EQ(r.code, 0);
  const std::string expected = "\nSearching: " + fixture("stored.arc") +
                               "\n"
                               "Testing: EMPTY.TXT     Ok\n"
                               "Testing: NOISE.BIN     Ok\n"
                               "Testing: ONE.TXT       Ok\n"
                               "Testing: TEXT.TXT      Ok\n"
                               "\n" +
                               fixture("stored.arc") + " has no errors.\n";
  EXPECT_TRUE(r.out.ends_with(expected)) << r.out;
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(Fixtures, Password) {
  for (const char* option : {"-gSECRET", "-gsecret"}) {
    TempDir dir;
    Result r = run(dir.path, {option, fixture("password.arc"), "ONE.TXT", "RUNS.DAT"});
    EXPECT_EQ(r.code, 0) << r.out;
    expect_extracted(dir, "ONE.TXT");
    expect_extracted(dir, "RUNS.DAT");
  }
  TempDir dir;
  Result r = run(dir.path, {"-tgwrong", fixture("password.arc"), "RUNS.DAT"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "Testing: RUNS.DAT      UNBALE:  Warning!  file RUNS.DAT fails CRC check.\n"));
}

// Byte i of each member's packed data is combined with key character i mod 3, across
// refills of the input; headers are never decoded.
TEST(Password, AcrossRefillsAndMembers) {
  TempDir dir;
  Bytes big(40000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 256);
  const Bytes small = text_bytes("small member");
  auto encoded = [](Bytes data) {
    for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= uint8_t("KEY"[i % 3]);
    return data;
  };
  auto stored_with_key = [&](const std::string& name, const Bytes& data) {
    return member(2, name, encoded(data), crc(data), uint32_t(data.size()), uint32_t(data.size()));
  };
  write_file(dir / "K.ARC", cat({stored_with_key("BIG.DAT", big), stored_with_key("SMALL.TXT", small), kEndMark}));
  Result r = run(dir.path, {"-gkey", "K"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir / "BIG.DAT"), big);
  EXPECT_EQ(read_file(dir / "SMALL.TXT"), small);
}

TEST(Fixtures, DiskCallWarnings) {
  TempDir dir;
  Result r = run(dir.path, {"-bt", fixture("mixed.arc"), "DISKCALL.COM"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(contains(r.out,
                       "Testing: DISKCALL.COM  Ok\n"
                       "UNBALE:  Warning!  file DISKCALL.COM appears to use BIOS direct disk calls!!\n"
                       "UNBALE:  Warning!  file DISKCALL.COM appears to use DOS direct disk calls!!\n"))
      << r.out;
  EXPECT_FALSE(contains(run(dir.path, {"-t", fixture("mixed.arc"), "DISKCALL.COM"}).out, "direct disk"));
}

TEST(CommandLine, ExitCodesAndTexts) {
  TempDir dir;
  write_file(dir / "X.ARC", cat({stored("A.TXT", text_bytes("a")), kEndMark}));
  fs::create_directory(dir / "DIR.OLD");
  write_file(dir / "DIR.OLD/X.ARC", cat({stored("B.TXT", text_bytes("b")), kEndMark}));
  write_file(dir / "Y.ARC", cat({stored("C.TXT", text_bytes("c")), kEndMark}));
  write_file(dir / "AT12:30.ARC", cat({stored("D.TXT", text_bytes("d")), kEndMark}));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {{}, 1, "Usage:"},
      {{"-h", "X"}, 1, "Usage:"},
      {{"-", "X"}, 1, "Usage:"},
      {{"-q", "X"}, 1, "Usage:"},
      {{"-g", "X"}, 1, "Usage:"},
      {{"-l", "X"}, 1, "ARC format"},
      {{"-zz"}, 36, ""},
      {{"NOSUCH"}, 3, "\nUNBALE: Can't find: NOSUCH.ARC\n"},
      {{"X", "@nolist"}, 8, "UNBALE: Can't open list file: nolist\n"},
      {{"X", "B.TXT"}, 1, "UNBALE: No file(s) found.\n"},
      {{"-t", "x"}, 0, "Testing: A.TXT" + std::string(9, ' ') + "Ok\n"},
      {{"-v*", "X"}, 0, "A.TXT"},
      {{"-BBT", "X"}, 0, "Testing: A.TXT"},
      {{"-t", "DIR.OLD\\X"}, 0, "Searching: DIR.OLD/X.ARC\nTesting: B.TXT"},
      // A ":" in an archive's name is an ordinary character of the name.
      {{"-t", "AT12:30"}, 0, "Searching: AT12:30.ARC\nTesting: D.TXT"},
      {{"-t", "DIR.OLD/../AT12:3?.ARC"}, 0, "Searching: DIR.OLD/../AT12:30.ARC\nTesting: D.TXT"},
      // Only the second archive holds the name: no "No file(s) found.".
      {{"-t", "?", "C.TXT"}, 0, "Searching: X.ARC\n\nSearching: Y.ARC\nTesting: C.TXT"},
  };
  for (const auto& c : cases) {
    Result r = run(dir.path, c.args);
    EXPECT_EQ(r.code, c.code) << c.args.size();
    // Lines end in LF alone, the system's new line, so that "grep 'TXT$'" finds them.
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    if (c.text.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_TRUE(contains(r.out, c.text)) << r.out;
  }
  // Only B lets a further letter follow: -vt lists and tests nothing, -bv lists.
  for (const char* option : {"-vt", "-bv"}) {
    Result r = run(dir.path, {option, "X"});
    EXPECT_TRUE(contains(r.out, "Filename")) << r.out;
    EXPECT_FALSE(contains(r.out, "Testing"));
  }
  EXPECT_FALSE(fs::exists(dir / "A.TXT"));  // -v and -t write nothing
  // As the help says, -rt replaces and does not test: the member is written.
  EXPECT_TRUE(contains(run(dir.path, {"-h"}).out, "so -rt is the same as -r."));
  Result r = run(dir.path, {"-rt", "X"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "Testing")) << r.out;
  EXPECT_EQ(read_file(dir / "A.TXT"), text_bytes("a"));
}

TEST(CommandLine, QuietIsSilent) {
  TempDir dir;
  Result r = run(dir.path, {"-Q", fixture("stored.arc")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  expect_extracted(dir, "TEXT.TXT");
  r = run(dir.path, {"-Q", "NOSUCH"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.out, "");
}

TEST(CommandLine, DiskFull) {
  TempDir dir;
  Result r = run(dir.path, {fixture("stored.arc"), "TEXT.TXT"}, "", {}, 20000);
  EXPECT_EQ(r.code, 7);
  EXPECT_TRUE(r.out.ends_with(" Extracting: TEXT.TXT\n\nUNBALE: Disk full file: TEXT.TXT\n")) << r.out;
  EXPECT_FALSE(fs::exists(dir / "TEXT.TXT"));
}

// Ctrl-C ends the program at once while it waits for an answer; the files extracted
// before stay.
TEST(CommandLine, BreakWhileAsking) {
  TempDir dir;
  write_file(dir / "TEXT.TXT", text_bytes("old"));
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  const std::string out_path = dir / "out";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(answers[0], 0);
    ::dup2(out, 1);
    ::close(answers[1]);
    ::execl(kProgram.c_str(), kProgram.c_str(), fixture("stored.arc").c_str(), nullptr);
    ::_exit(127);
  }
  ::close(answers[0]);
  std::string out;
  for (int i = 0; i < 1000 && !contains(out, "overwrite (y/n)? "); ++i) {
    ::usleep(10000);
    Bytes b = read_file(out_path);
    out.assign(b.begin(), b.end());
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(answers[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  Bytes b = read_file(out_path);
  EXPECT_TRUE(std::string(b.begin(), b.end()).ends_with("overwrite (y/n)? "));
  EXPECT_EQ(read_file(dir / "NOISE.BIN"), original("NOISE.BIN"));
  EXPECT_EQ(read_file(dir / "TEXT.TXT"), text_bytes("old"));
}

TEST(CommandLine, ArchiveThatCannotBeOpened) {
  TempDir dir;
  // A socket is found by the directory search but cannot be opened as a file.
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (dir / "SOCK.ARC").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::mkfifo((dir / "FIFO.ARC").c_str(), 0644), 0);
  write_file(dir / "A.ARC", cat({stored("A.TXT", text_bytes("a")), kEndMark}));
  write_file(dir / "Z.ARC", cat({stored("Z.TXT", text_bytes("z")), kEndMark}));
  // Named without a wildcard, what is no file is refused; a wildcard passes over it as
  // over a folder, and every archive behind it is handled.
  const struct {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> texts;
  } cases[] = {
      {{"SOCK"}, 4, {"UNBALE: Can't open archive: SOCK.ARC\n"}},
      {{"FIFO"}, 4, {"UNBALE: Can't open archive: FIFO.ARC\n"}},
      {{"-t", "*"}, 0, {"A.ARC has no errors.", "Z.ARC has no errors."}},
      {{"-t", "F*"}, 3, {"UNBALE: Can't find: F*.ARC\n"}},
  };
  for (const auto& c : cases) {
    Result r = run(dir.path, c.args);
    EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.out;
    for (const auto& t : c.texts) EXPECT_TRUE(contains(r.out, t)) << r.out;
    if (c.code == 0) {
      EXPECT_FALSE(contains(r.out, "FIFO")) << r.out;
      EXPECT_FALSE(contains(r.out, "SOCK")) << r.out;
    }
  }
  ::close(s);
}

TEST(Selection, NamesListFilesAndOutputFolder) {
  TempDir dir;
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "out:");
  fs::create_directory(dir / "lists");
  write_file(dir / "names.lst", text_bytes("one.txt\r\nmarks.dat\n\x1A"));
  write_file(dir / "lists/names.lst", text_bytes("one.txt marks.dat"));
  struct Case {
    std::vector<std::string> args;
    std::string folder;
    std::vector<std::string> extracted;
  };
  const Case cases[] = {
      {{fixture("squeezed.arc"), "*.dat"}, "", {"SKEW.DAT", "MARKS.DAT"}},
      {{fixture("squeezed.arc"), "t?xt.*", "out"}, "out/", {"TEXT.TXT"}},
      {{fixture("squeezed.arc"), "@names.lst", "out/"}, "out/", {"ONE.TXT", "MARKS.DAT"}},
      {{fixture("squeezed.arc"), "@lists\\names.lst", "out"}, "out/", {"ONE.TXT", "MARKS.DAT"}},
      // A folder named in another case is the folder itself.
      {{fixture("squeezed.arc"), "t?xt.*", "OUT"}, "out/", {"TEXT.TXT"}},
      {{fixture("squeezed.arc"), "ONE.TXT", "*.*", "out"}, "out/", {"SKEW.DAT", "TEXT.TXT", "EMPTY.TXT", "ONE.TXT", "MARKS.DAT"}},
      // A final ":" is part of the folder's name, as ":" is of any name here.
      {{fixture("squeezed.arc"), "t?xt.*", "out:"}, "out:/", {"TEXT.TXT"}},
  };
  for (const auto& c : cases) {
    for (const char* folder : {"out", "out:"})
      for (const auto& e : fs::directory_iterator(dir / folder)) fs::remove(e.path());
    for (const char* n : {"SKEW.DAT", "TEXT.TXT", "EMPTY.TXT", "ONE.TXT", "MARKS.DAT"}) fs::remove(dir / n);
    Result r = run(dir.path, c.args);
    EXPECT_EQ(r.code, 0) << r.out;
    std::size_t count = 0;
    for (const auto& e : fs::directory_iterator(c.folder.empty() ? dir.path : dir / c.folder))
      count += e.is_regular_file() && e.path().filename() != "names.lst";
    EXPECT_EQ(count, c.extracted.size()) << r.out;
    for (const auto& m : c.extracted) expect_extracted(dir, m, c.folder);
  }
  Result r = run(dir.path, {fixture("squeezed.arc"), "ONE.TXT", "*.*", "out"});
  EXPECT_TRUE(contains(r.out, "Unarcing: ")) << r.out;
}

TEST(Overwrite, QuestionFromThePipe) {
  struct Case {
    std::string input;
    bool replaced;
    std::string answer;
  };
  const Case cases[] = {
      {"xY", true, "y"}, {"ab n", false, "n"}, {"", false, "n"}, {"zzz", false, "n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "one.txt", text_bytes("old"));  // found whatever its case
    Result r = run(dir.path, {fixture("stored.arc"), "ONE.TXT"}, c.input);
    EXPECT_TRUE(contains(r.out, "Warning!  file ONE.TXT already exists!  overwrite (y/n)? " + c.answer + "\n")) << r.out;
    if (c.replaced) {
      EXPECT_EQ(read_file(dir / "one.txt"), original("ONE.TXT"));
    } else {
      EXPECT_TRUE(contains(r.out, "ONE.TXT not extracted.\n"));
      EXPECT_EQ(read_file(dir / "one.txt"), text_bytes("old"));
    }
  }
  TempDir dir;
  write_file(dir / "ONE.TXT", text_bytes("old"));
  Result r = run(dir.path, {"-r", fixture("stored.arc"), "ONE.TXT"});
  EXPECT_FALSE(contains(r.out, "overwrite"));
  EXPECT_EQ(read_file(dir / "ONE.TXT"), original("ONE.TXT"));
}

// A member whose name, whatever its case, an earlier member of the same run has just
// taken meets that file as it meets any existing one: the question, R, and N (the file
// made has the member's own date, so it is not older).
TEST(Overwrite, NameTakenEarlierInTheRun) {
  const Bytes archive = cat({stored("ONE.TXT", text_bytes("first")), stored("TWO.TXT", text_bytes("two")),
                             stored("one.txt", text_bytes("second")), kEndMark});
  struct Case {
    std::vector<std::string> args;
    const char* answers;
    const char* kept;  // the content of ONE.TXT afterwards
    bool asked;
  } cases[] = {
      {{"T.ARC"}, "n", "first", true},
      {{"T.ARC"}, "y", "second", true},
      {{"-r", "T.ARC"}, "", "second", false},
      {{"-n", "T.ARC"}, "", "first", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "T.ARC", archive);
    Result r = run(dir.path, c.args, c.answers);
    const std::string what = c.args[0] + " " + c.answers;
    EXPECT_EQ(r.code, 0) << what << "\n" << r.out;
    EXPECT_EQ(contains(r.out, "Warning!  file one.txt already exists!  overwrite (y/n)? "), c.asked) << what << "\n" << r.out;
    EXPECT_EQ(read_file(dir / "ONE.TXT"), text_bytes(c.kept)) << what;
    EXPECT_FALSE(fs::exists(dir / "one.txt")) << what;
    EXPECT_EQ(read_file(dir / "TWO.TXT"), text_bytes("two")) << what;
  }
}

TEST(Overwrite, NewerOnly) {
  const int64_t member_time = local_fixture_time();
  struct Case {
    int64_t offset;
    bool replaced;
  };
  for (const Case c : {Case{-2, true}, Case{0, false}, Case{3600, false}}) {
    TempDir dir;
    write_file(dir / "TEXT.TXT", text_bytes("old"));
    const timespec times[2] = {{member_time + c.offset, 0}, {member_time + c.offset, 0}};
    ::utimensat(AT_FDCWD, (dir / "TEXT.TXT").c_str(), times, 0);
    Result r = run(dir.path, {"-n", fixture("stored.arc"), "TEXT.TXT"});
    EXPECT_FALSE(contains(r.out, "overwrite"));
    EXPECT_EQ(read_file(dir / "TEXT.TXT") == original("TEXT.TXT"), c.replaced) << c.offset;
  }
}

TEST(Console, MemberBytesUnchangedAndPaged) {
  TempDir dir;
  Result r = run(dir.path, {"-c", fixture("stored.arc"), "TEXT.TXT"});
  const Bytes text = original("TEXT.TXT");
  EXPECT_TRUE(contains(r.out, " Extracting: <to console> TEXT.TXT\n\n" + std::string(text.begin(), text.end()) + "\n"));
  // 30 short lines, paged: the first prompt after 22 lines, Enter for one more line,
  // space for a new screen.
  Bytes lines;
  for (int i = 0; i < 30; ++i) lines.insert(lines.end(), {uint8_t('a' + i % 26), '\r', '\n'});
  write_file(dir / "P.ARC", cat({stored("L.TXT", lines), kEndMark}));
  r = run(dir.path, {"-cm", "P"}, "x\r ");
  const std::string prompt = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file\r" +
                             std::string(64, ' ') + "\r";
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    expected += std::string(1, char('a' + i % 26)) + "\r\n";
    if (i == 21 || i == 22) expected += prompt;
  }
  EXPECT_TRUE(contains(r.out, "\n\n" + expected + "\nEnd Of File: Press any key to continue\r" +
                                  std::string(38, ' ') + "\r"))
      << r.out;
  // Esc, or the end of the answers, skips the rest of the member.
  r = run(dir.path, {"-cm", "P"}, "");
  EXPECT_FALSE(contains(r.out, "w\r\n"));
  EXPECT_FALSE(contains(r.out, "End Of File"));
}

// A line of 200 characters counts as 2 lines at 80 and 160 and one at its end; 0x1A is
// not shown and moves nothing, though the plain console writes it; a member that ends
// right after a prompt answered with space gets no "End Of File" prompt.
TEST(Console, PagedWrapSubstituteAndLastPrompt) {
  TempDir dir;
  const Bytes line = {'a', 0x1A, '\r', '\n'};
  Bytes text(200, 'x');
  text.insert(text.end(), {'\r', '\n'});
  for (int i = 0; i < 19 + 24; ++i) text.insert(text.end(), line.begin(), line.end());
  write_file(dir / "W.ARC", cat({stored("W.TXT", text), kEndMark}));
  const std::string prompt = "\rMore: Space for next screen, \x11\xC4\xD9 for next line, Esc to skip file\r" +
                             std::string(64, ' ') + "\r";
  std::string shown = std::string(200, 'x') + "\r\n";
  for (int i = 0; i < 19; ++i) shown += "a\r\n";
  shown += prompt;
  for (int i = 0; i < 24; ++i) shown += "a\r\n";
  shown += prompt;
  Result r = run(dir.path, {"-cm", "W"}, "  ");
  EXPECT_TRUE(r.out.ends_with("\n\n" + shown + "\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "End Of File"));
  r = run(dir.path, {"-c", "W"});
  EXPECT_TRUE(contains(r.out, "\n\n" + std::string(text.begin(), text.end()) + "\n")) << r.out;
}

TEST(Printer, DeviceFromSetting) {
  TempDir dir;
  write_file(dir / "lp", {});
  const std::string setting = "UNBALE_PRINTER=" + (dir / "lp");
  Result r = run(dir.path, {"-p", fixture("stored.arc"), "ONE.TXT"}, "", {setting});
  EXPECT_EQ(r.code, 0);
  r = run(dir.path, {"-pb", fixture("stored.arc"), "ONE.TXT"}, "", {setting});
  EXPECT_EQ(read_file(dir / "lp"), cat({original("ONE.TXT"), {0x0C, 0x0D}, original("ONE.TXT")}));
  // A file that is not there yet is made, then appended to.
  const std::string new_file = "UNBALE_PRINTER=" + (dir / "new.prn");
  for (int k = 0; k < 2; ++k) {
    r = run(dir.path, {"-pb", fixture("stored.arc"), "ONE.TXT"}, "", {new_file});
    EXPECT_EQ(r.code, 0) << r.out;
  }
  EXPECT_EQ(read_file(dir / "new.prn"), cat({original("ONE.TXT"), original("ONE.TXT")}));
  // One in a folder that does not exist is not.
  r = run(dir.path, {"-p", fixture("stored.arc"), "ONE.TXT"}, "", {"UNBALE_PRINTER=" + (dir / "none/lp")});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "UNBALE: Can't create: <to printer> ONE.TXT - no printer at ")) << r.out;
}

// Squeezed data of the two symbols "A" (bit 0) and "B" (bits 1 0), and the end symbol
// (bits 1 1) when asked for.
Bytes squeezed(const std::string& text, bool with_end) {
  Bytes out{2, 0, 0xBE, 0xFF, 0x01, 0x00, 0xBD, 0xFF, 0xFE, 0xFE};
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int bit) {
    acc |= uint32_t(bit) << bits;
    if (++bits == 8) {
      out.push_back(uint8_t(acc));
      acc = bits = 0;
    }
  };
  for (char c : text) {
    if (c == 'A') put(0);
    else put(1), put(0);
  }
  if (with_end) put(1), put(1);
  if (bits) out.push_back(uint8_t(acc));
  return out;
}

Bytes squeezed_member(const std::string& name, const std::string& text, bool with_end) {
  const Bytes packed = squeezed(text, with_end);
  return member(4, name, packed, crc(text_bytes(text)), uint32_t(text.size()), uint32_t(packed.size()));
}

// A squeezed member whose count and tree cross a refill of the input, with a password:
// the refill decodes the member's remaining bytes only, so the header behind it stays
// readable and its member is extracted.
TEST(Password, SqueezedTreeAcrossRefill) {
  TempDir dir;
  auto keyed = [](Bytes data) {
    for (std::size_t i = 0; i < data.size(); ++i) data[i] ^= uint8_t("KEY"[i % 3]);
    return data;
  };
  auto with_key = [&](uint8_t method, const std::string& name, const Bytes& packed, const Bytes& data) {
    return member(method, name, keyed(packed), crc(data), uint32_t(data.size()), uint32_t(packed.size()));
  };
  const std::string text = "ABBAABAB";
  // 29 + 30657 + 29 bytes in front of the tree: 5 of its 10 bytes lie in the first block.
  const Bytes first(30657, 'f');
  write_file(dir / "K.ARC", cat({with_key(2, "FIRST.DAT", first, first),
                                 with_key(4, "SQ.TXT", squeezed(text, true), text_bytes(text)),
                                 with_key(2, "AFTER.TXT", text_bytes("after"), text_bytes("after")), kEndMark}));
  Result r = run(dir.path, {"-gkey", "K"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(read_file(dir / "SQ.TXT"), text_bytes(text));
  EXPECT_EQ(read_file(dir / "AFTER.TXT"), text_bytes("after")) << r.out;
}

TEST(Hostile, DamagedArchives) {
  const Bytes good = stored("GOOD.TXT", text_bytes("good"));
  const Bytes after = stored("AFTER.TXT", text_bytes("after"));
  struct Case {
    const char* what;
    Bytes archive;
    int code;
    std::vector<std::string> texts;
    std::vector<std::string> extracted;
    std::vector<std::string> absent;
  };
  Bytes node257 = member(4, "TREE.DAT", Bytes{0x01, 0x01, 1, 2, 3, 4}, 0, 9, 6);
  Bytes method7 = member(7, "SEVEN.DAT", text_bytes("seven"), 0, 5, 5);
  Bytes method10 = member(10, "TEN.DAT", text_bytes("ten!!"), 0, 5, 5);
  const Case cases[] = {
      {"header cut", cat({good, Bytes(good.begin(), good.begin() + 20)}), 5,
       {"\nUNBALE: T.ARC - error in archive.\n"}, {"GOOD.TXT"}, {}},
      {"no end mark", good, 1, {"UNBALE: T.ARC - error in archive.\n"}, {"GOOD.TXT"}, {}},
      {"program in front", cat({text_bytes("MZ\x1A\x1A\x0C\x1A"), good, kEndMark}), 0, {}, {"GOOD.TXT"}, {}},
      {"empty archive", kEndMark, 1, {"No file(s) found."}, {}, {}},
      {"node count 257", cat({node257, after, kEndMark}), 1,
       {"UNBALE: TREE.DAT has an invalid decode tree.\n"}, {"AFTER.TXT"}, {"TREE.DAT"}},
      {"methods 7 and 10", cat({method7, method10, after, kEndMark}), 1,
       {"UNBALE: Unknown compression method for: SEVEN.DAT\n",
        "UNBALE: Unknown compression method for: TEN.DAT\n"},
       {"AFTER.TXT"}, {"SEVEN.DAT", "TEN.DAT"}},
      {"path names", cat({stored("../EVIL", text_bytes("x")), stored("/tmp/X", text_bytes("x")),
                          stored("..", text_bytes("x")), stored("C:BOOT", text_bytes("x")),
                          stored("A\\B", text_bytes("x")), after, kEndMark}),
       0,
       {"UNBALE: ../EVIL saved as .._EVIL\n", "UNBALE: /tmp/X saved as _tmp_X\n",
        "UNBALE: .. saved as _\n", "UNBALE: C:BOOT saved as C_BOOT\n", "UNBALE: A\\B saved as A_B\n"},
       {".._EVIL", "_tmp_X", "_", "C_BOOT", "A_B", "AFTER.TXT"}, {"../EVIL", "C:BOOT", "A\\B"}},
      {"squeezed", cat({squeezed_member("SQ.TXT", "ABBAAB", true), after, kEndMark}), 0, {}, {"SQ.TXT", "AFTER.TXT"}, {}},
      {"squeezed without end", cat({squeezed_member("SQ.TXT", "AAAAAAAABBBB", false), after, kEndMark}), 0, {},
       {"SQ.TXT", "AFTER.TXT"}, {}},
      {"zero packed size", cat({member(2, "Z.TXT", {}, 0, 0, 0), member(2, "W.TXT", {}, 1, 0, 0), after, kEndMark}), 1,
       {"UNBALE:  Warning!  file W.TXT fails CRC check.\n"}, {"Z.TXT", "AFTER.TXT"}, {}},
      {"huge packed size", cat({good, member(2, "HUGE.TXT", text_bytes("x"), 0, 1, 0xFFFFFFF0u), after, kEndMark}), 1,
       {"UNBALE:  Warning!  file HUGE.TXT fails CRC check.\n", "UNBALE: T.ARC - error in archive.\n"},
       {"GOOD.TXT"}, {"AFTER.TXT"}},
      {"method 1", cat({member(1, "OLD.TXT", text_bytes("old"), crc(text_bytes("old")), 0, 3), after, kEndMark}), 0,
       {" Extracting: OLD.TXT\n"}, {"OLD.TXT", "AFTER.TXT"}, {}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "T.ARC", c.archive);
    Result r = run(dir.path, {"T.ARC"});
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    for (const auto& t : c.texts) EXPECT_TRUE(contains(r.out, t)) << c.what << "\n" << r.out;
    for (const auto& e : c.extracted) EXPECT_TRUE(fs::exists(dir / e)) << c.what << " " << e;
    for (const auto& a : c.absent) EXPECT_FALSE(fs::exists(dir / a)) << c.what << " " << a;
    if (fs::exists(dir / "AFTER.TXT")) {
      EXPECT_EQ(read_file(dir / "AFTER.TXT"), text_bytes("after"));
    }
    if (fs::exists(dir / "SQ.TXT")) {
      EXPECT_EQ(read_file(dir / "SQ.TXT").size(), std::string(c.what) == "squeezed" ? 6u : 12u);
    }
  }
  EXPECT_FALSE(fs::exists("/tmp/X") && read_file("/tmp/X") == text_bytes("x"));
}

// A member whose name is no plain file name is written under its safe name, which then
// meets an existing file like any other name: found whatever its case, asked about,
// left alone by N when not older. Test mode and the listing show the stored name.
TEST(Hostile, SafeNamesMeetExistingFiles) {
  const Bytes content = text_bytes("submit");
  const Bytes archive = cat({stored("P/R.SUB", content), kEndMark});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* answers;
    bool existing;      // a file p_r.sub is there before
    const char* file;   // the file that holds the member afterwards, or null
    std::vector<std::string> texts, absent_texts;
  } cases[] = {
      {"fresh", {"T.ARC"}, "", false, "P_R.SUB",
       {"UNBALE: P/R.SUB saved as P_R.SUB\n Extracting: P_R.SUB\n"}, {}},
      {"into a folder", {"T.ARC", "out/"}, "", false, "out/P_R.SUB",
       {"UNBALE: P/R.SUB saved as P_R.SUB\n Extracting: out/P_R.SUB\n"}, {}},
      {"answered n", {"T.ARC"}, "n", true, nullptr,
       {"Warning!  file P_R.SUB already exists!  overwrite (y/n)? n\nP_R.SUB not extracted.\n"},
       {"saved as"}},
      {"answered y", {"T.ARC"}, "y", true, "p_r.sub", {"UNBALE: P/R.SUB saved as P_R.SUB\n"}, {}},
      {"newer only", {"-n", "T.ARC"}, "", true, nullptr, {}, {"saved as", "Extracting"}},
      {"test mode", {"-t", "T.ARC"}, "", false, nullptr, {"Testing: P/R.SUB       Ok"}, {"saved as"}},
      {"listing", {"-v", "T.ARC"}, "", false, nullptr, {"P/R.SUB "}, {"saved as"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "T.ARC", archive);
    fs::create_directory(dir / "out");
    const Bytes old = text_bytes("old");
    if (c.existing) write_file(dir / "p_r.sub", old);  // dated now, newer than the member
    Result r = run(dir.path, c.args, c.answers);
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    for (const auto& t : c.texts) EXPECT_TRUE(contains(r.out, t)) << c.what << "\n" << r.out;
    for (const auto& t : c.absent_texts) EXPECT_FALSE(contains(r.out, t)) << c.what << "\n" << r.out;
    if (c.file != nullptr) {
      EXPECT_EQ(read_file(dir / c.file), content) << c.what;
    } else if (c.existing) {
      EXPECT_EQ(read_file(dir / "p_r.sub"), old) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir / "P") || fs::exists(dir / "out/P")) << c.what;
  }
}

TEST(Hostile, CutInsideDataThenNextArchive) {
  TempDir dir;
  const Bytes text = original("TEXT.TXT");
  Bytes cut = stored("TEXT.TXT", text);
  cut.erase(cut.end() - 100, cut.end());
  write_file(dir / "A1.ARC", cut);
  write_file(dir / "A2.ARC", cat({stored("NEXT.TXT", text_bytes("next")), kEndMark}));
  Result r = run(dir.path, {"A?"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "UNBALE:  Warning!  file TEXT.TXT fails CRC check.\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "UNBALE: A1.ARC - error in archive.\n")) << r.out;
  EXPECT_EQ(read_file(dir / "NEXT.TXT"), text_bytes("next"));
  EXPECT_EQ(read_file(dir / "TEXT.TXT"), Bytes(text.begin(), text.end() - 100));
}

TEST(Hostile, TestModeSummaryWithErrors) {
  TempDir dir;
  write_file(dir / "B.ARC", cat({member(2, "BAD.TXT", text_bytes("bad"), 1, 3, 3), kEndMark}));
  Result r = run(dir.path, {"-t", "B"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.out, "\nB.ARC has errors.\n")) << r.out;
}

// When test mode ends an archive with its summary line, and when it does not.
TEST(Hostile, TestModeSummaryLine) {
  const Bytes good = stored("GOOD.TXT", text_bytes("good"));
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> names;
    int code;
    std::string last;  // the end of the output
    bool summary;
  } cases[] = {
      {"whole", cat({good, kEndMark}), {}, 0, "\nT.ARC has no errors.\n", true},
      {"all by *.*", cat({good, kEndMark}), {"*.*"}, 0, "\nT.ARC has no errors.\n", true},
      {"names given", cat({good, kEndMark}), {"GOOD.TXT"}, 0, "Testing: GOOD.TXT      Ok\n", false},
      {"no end mark", good, {}, 1, "UNBALE: T.ARC - error in archive.\n\nT.ARC has errors.\n", true},
      {"header cut", cat({good, Bytes(good.begin(), good.begin() + 20)}), {}, 5,
       "UNBALE: T.ARC - error in archive.\n", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "T.ARC", c.archive);
    std::vector<std::string> args = {"-t", "T.ARC"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    Result r = run(dir.path, args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with(c.last)) << c.what << "\n" << r.out;
    EXPECT_EQ(contains(r.out, "errors."), c.summary) << c.what;
  }
}

TEST(Archive, CommentAndSplitDiskCall) {
  TempDir dir;
  // The comment record lies before the end mark; the trailer points 32 bytes into it.
  Bytes content(63490, 'x');
  content[63485] = 0xCD;  // the last byte of the first block, 0x13 the first of the next
  content[63486] = 0x13;
  Bytes archive = cat({stored("BIG.COM", content), kEndMark});
  const uint32_t record = uint32_t(archive.size());
  Bytes comment(36, 0);
  std::memcpy(comment.data(), "a comment", 9);
  archive = cat({archive, comment, text_bytes("ZR\xAA\x55")});
  for (int i = 0; i < 4; ++i) archive.push_back(uint8_t((record + 32) >> (8 * i)));
  write_file(dir / "C.ARC", archive);
  Result r = run(dir.path, {"-bt", "C"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Searching: C.ARC - a comment\nTesting: BIG.COM       Ok\n"
                              "UNBALE:  Warning!  file BIG.COM appears to use BIOS direct disk calls!!\n")) << r.out;
}

// The comment trailer: "ZR" 0xAA 0x55 and the offset of a point 32 bytes into a 36-byte
// record, looked for in the last 1,032 bytes only.
TEST(Archive, CommentTrailerRules) {
  const Bytes body = cat({stored("A.TXT", Bytes(60, 'a')), kEndMark});
  auto record = [](const std::string& text, uint8_t last) {
    Bytes r(36, 0);
    std::memcpy(r.data(), text.data(), std::min<std::size_t>(text.size(), 32));
    r[35] = last;
    return r;
  };
  auto trailer = [](uint32_t f) {
    Bytes t = text_bytes("ZR\xAA\x55");
    for (int i = 0; i < 4; ++i) t.push_back(uint8_t(f >> (8 * i)));
    return t;
  };
  const uint32_t at = uint32_t(body.size()) + 32;  // F of a record right behind the body
  const std::string full(32, 'c');
  const Bytes whole_trailer = trailer(at);
  const Bytes cut_trailer(whole_trailer.begin(), whole_trailer.begin() + 7);
  struct Case {
    const char* what;
    Bytes archive;
    std::string shown;  // "" for no comment
  };
  const Case cases[] = {
      {"plain", cat({body, record("hello", 0), trailer(at)}), "hello"},
      {"32 characters", cat({body, record(full, 0), trailer(at)}), full},
      {"last byte not 0", cat({body, record("hello", 1), trailer(at)}), ""},
      {"offset below 32", cat({body, record("hello", 0), trailer(31)}), ""},
      {"offset beyond the file", cat({body, record("hello", 0), trailer(at + 100)}), ""},
      {"mark 7 bytes before the end", cat({body, record("hello", 0), cut_trailer}), ""},
      {"mark 8 bytes before the end", cat({body, record("hello", 0), trailer(at)}), "hello"},
      {"later mark wins", cat({body, record("first", 0), record("second", 0), trailer(at), trailer(at + 36)}), "second"},
      {"too far from the end", cat({body, record("hello", 0), trailer(at), Bytes(1100, 0)}), ""},
      {"short archive", cat({kEndMark, record("x", 0), trailer(34)}), ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "C.ARC", c.archive);
    Result r = run(dir.path, {"-t", "C"});
    const std::string line = c.shown.empty() ? "Searching: C.ARC\n" : "Searching: C.ARC - " + c.shown + "\n";
    EXPECT_TRUE(contains(r.out, line)) << c.what << "\n" << r.out;
  }
}

}  // namespace
