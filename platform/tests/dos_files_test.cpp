// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs the dos:: file calls against real files in a temporary folder and checks them from two
// sides: by the code and output parameters each call gives back, and by looking at the folder
// directly. Files planted with put() stand for what others left on the disk, while names() and
// get() show what the calls made of it. A call answers 0 or a DOS error code, and a handle from
// create or open carries the later read, write, seek and close. A created file is closed before
// its contents are checked. Open handles, the current directory, the time zone and the printer
// outlast a single test in one process, so tests that change them put them back.
class DosFiles : public test_support::TempFolderTest {
 protected:
  DosFiles() : TempFolderTest("dos_test_") {}
  // Hands back the code of dos::write for the caller to check, and ties the count to it: the whole
  // text on success, 0 on an error. A partial write therefore fails here even when its code is 0.
  int write_text(dos::Handle h, std::string_view text) {
    std::size_t put = 0;
    int r = dos::write(h, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, put);
    EXPECT_EQ(put, r == 0 ? text.size() : 0u);
    return r;
  }
  // Reads the folder without the dos calls, so hidden names and stray files show too. The set
  // gives a fixed order, which directory_iterator does not promise.
  std::set<std::string> names() {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename());
    return s;
  }
  std::vector<std::string> find_all(const std::string& pattern, uint8_t attributes) {
    std::vector<std::string> found;
    dos::FindData f;
    // The search lives in f between the calls, so find_next must get the same object that
    // find_first filled. Any nonzero code ends the loop: no match and an error both give an empty
    // list.
    for (int r = dos::find_first(pattern, attributes, f); r == 0; r = dos::find_next(f))
      found.push_back(f.name);
    return found;
  }
};

TEST_F(DosFiles, CreateWriteReadSeekClose) {
  dos::Handle h;
  ASSERT_EQ(dos::create(path("A.DAT"), h), 0);
  // Handles 0 to 4 are the standard DOS ones, so files start at 5.
  EXPECT_GE(h, 5);
  EXPECT_EQ(write_text(h, "hello world"), 0);
  int64_t pos = 0;
  // Offset 6 of the 11 bytes is the "w"; the read asks for 16 bytes and gets the 5 that are left.
  EXPECT_EQ(dos::seek(h, 6, dos::kFromStart, pos), 0);
  EXPECT_EQ(pos, 6);
  uint8_t buf[16];
  std::size_t got = 0;
  EXPECT_EQ(dos::read(h, buf, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "world");
  // Two back from the end at 11 gives 9.
  EXPECT_EQ(dos::seek(h, -2, dos::kFromEnd, pos), 0);
  EXPECT_EQ(pos, 9);
  EXPECT_EQ(dos::close(h), 0);
  // The first close gave the handle up, so a second one must not reach any file.
  EXPECT_EQ(dos::close(h), dos::kInvalidHandle);
  EXPECT_EQ(get("A.DAT"), "hello world");
  EXPECT_EQ(dos::remove(path("a.dat")), 0);
  EXPECT_TRUE(names().empty());
}

TEST_F(DosFiles, FoundWhateverTheCase) {
  put("Blue.Pal", "0123");
  dos::Handle h;
  ASSERT_EQ(dos::open(path("BLUE.PAL"), dos::kRead, h), 0);
  uint8_t buf[8];
  std::size_t got = 0;
  EXPECT_EQ(dos::read(h, buf, got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(dos::close(h), 0);
  uint8_t a = 0;
  EXPECT_EQ(dos::get_attributes(path("blue.pal"), a), 0);
  EXPECT_EQ(a & dos::kDirectory, 0);
  // The answer has the spelling found on the disk; a name with no match, as on the next line,
  // comes back as it was given.
  EXPECT_EQ(dos::existing_case(path("BLUE.PAL")), path("Blue.Pal"));
  EXPECT_EQ(dos::existing_case(path("GREEN.PAL")), path("GREEN.PAL"));
}

TEST_F(DosFiles, CreateReplacesWhateverTheCase) {
  put("pic.mgr", "old contents, long");
  dos::Handle h;
  ASSERT_EQ(dos::create(path("PIC.MGR"), h), 0);
  EXPECT_EQ(write_text(h, "new"), 0);
  EXPECT_EQ(dos::close(h), 0);
  // The file keeps its old spelling, and no second file differing just in case appears beside it.
  EXPECT_EQ(names(), (std::set<std::string>{"pic.mgr"}));
  // The new text is 3 bytes against 18 before, so a leftover tail of the old contents would show
  // here.
  EXPECT_EQ(get("pic.mgr"), "new");
}

TEST_F(DosFiles, SymbolicLinkIsNeverWrittenThrough) {
  put("target", "keep");
  ASSERT_EQ(::symlink(path("target").c_str(), path("LINK.PAL").c_str()), 0);
  dos::Handle h;
  EXPECT_EQ(dos::create(path("LINK.PAL"), h), dos::kAccessDenied);
  // The link must also be recognised when its name matches in another case, or the refusal could
  // be passed by a different spelling.
  EXPECT_EQ(dos::create(path("link.pal"), h), dos::kAccessDenied);
  EXPECT_EQ(dos::open(path("LINK.PAL"), dos::kWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::open(path("LINK.PAL"), dos::kReadWrite, h), dos::kAccessDenied);
  EXPECT_EQ(get("target"), "keep");
  // A dangling link is not created through either.
  ASSERT_EQ(::symlink(path("nowhere").c_str(), path("DANGLE").c_str()), 0);
  EXPECT_EQ(dos::create(path("DANGLE"), h), dos::kAccessDenied);
  EXPECT_FALSE(fs::exists(path("nowhere")));
  // Reading through a link is harmless.
  ASSERT_EQ(dos::open(path("LINK.PAL"), dos::kRead, h), 0);
  EXPECT_EQ(dos::close(h), 0);
}

TEST_F(DosFiles, ErrorCodes) {
  fs::create_directory(path("SUB"));
  dos::Handle h;
  EXPECT_EQ(dos::open(path("MISSING.DAT"), dos::kRead, h), dos::kFileNotFound);
  // A failed open leaves -1 in the handle, not an old or undefined value.
  EXPECT_EQ(h, -1);
  // A missing folder on the way has its own code, apart from a missing file in a folder that
  // exists.
  EXPECT_EQ(dos::open(path("NODIR/MISSING.DAT"), dos::kRead, h), dos::kPathNotFound);
  EXPECT_EQ(dos::create(path("NODIR/NEW.DAT"), h), dos::kPathNotFound);
  EXPECT_EQ(dos::open(path("SUB"), dos::kRead, h), dos::kAccessDenied);
  EXPECT_EQ(dos::create(path("sub"), h), dos::kAccessDenied);
  EXPECT_EQ(dos::remove(path("MISSING.DAT")), dos::kFileNotFound);
  EXPECT_EQ(dos::remove(path("SUB")), dos::kAccessDenied);
  uint8_t a;
  EXPECT_EQ(dos::get_attributes(path("NODIR/X"), a), dos::kPathNotFound);
  EXPECT_EQ(dos::get_attributes(path("X"), a), dos::kFileNotFound);
  uint8_t buf[4];
  std::size_t n;
  EXPECT_EQ(dos::read(77, buf, n), dos::kInvalidHandle);
  EXPECT_EQ(dos::close(12), dos::kInvalidHandle);
  // Writing to a file opened for reading is refused.
  put("R.DAT", "x");
  ASSERT_EQ(dos::open(path("R.DAT"), dos::kRead, h), 0);
  EXPECT_EQ(dos::write(h, std::span<const uint8_t>(buf, 1), n), dos::kAccessDenied);
  EXPECT_EQ(dos::close(h), 0);
}

TEST_F(DosFiles, FifoIsRefusedWithoutBlocking) {
  // Nobody holds the other end of this FIFO, so a plain blocking open would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(path("F.PAL").c_str(), 0644), 0);
  dos::Handle h;
  EXPECT_EQ(dos::create(path("F.PAL"), h), dos::kAccessDenied);
  EXPECT_EQ(dos::open(path("F.PAL"), dos::kRead, h), dos::kAccessDenied);
  EXPECT_EQ(dos::open(path("f.pal"), dos::kWrite, h), dos::kAccessDenied);
}

TEST_F(DosFiles, TooManyOpenFiles) {
  put("F", "x");
  std::vector<dos::Handle> open;
  int r = 0;
  // The 40 is just a bound that ends the loop should no limit be met; the break is the expected
  // way out.
  for (int i = 0; i < 40; ++i) {
    dos::Handle h;
    r = dos::open(path("F"), dos::kRead, h);
    if (r != 0) break;
    open.push_back(h);
  }
  EXPECT_EQ(r, dos::kTooManyOpenFiles);
  // A DOS process has 20 handles by default, and 20 less the 5 standard ones leaves 15.
  EXPECT_EQ(open.size(), 15u);
  // Handles left open here would stay taken for later tests in the same process.
  for (dos::Handle h : open) EXPECT_EQ(dos::close(h), 0);
}

// "NUL" opened is the null device; created, it is a file like any other on Linux.
TEST_F(DosFiles, NullDevice) {
  for (const char* name : {"NUL", "nul", "Nul"}) {
    dos::Handle h;
    ASSERT_EQ(dos::open(name, dos::kWrite, h), 0) << name;
    EXPECT_EQ(write_text(h, "discarded"), 0);
    EXPECT_TRUE(dos::is_device(h));
    EXPECT_EQ(dos::set_file_time(h, 0x5A21, 0x6000), 0);  // ignored, not applied
    EXPECT_EQ(dos::close(h), 0);
  }
  EXPECT_TRUE(dos::is_device(1));
  // The bare name would have landed in the current directory, so that is where a stray file is
  // looked for.
  EXPECT_FALSE(fs::exists("NUL"));
  dos::Handle h;
  ASSERT_EQ(dos::create(path("nul"), h), 0);
  EXPECT_EQ(write_text(h, "kept"), 0);
  EXPECT_FALSE(dos::is_device(h));
  EXPECT_EQ(dos::close(h), 0);
  EXPECT_EQ(get("nul"), "kept");
}

TEST_F(DosFiles, ReadOnlyAttribute) {
  put("RO.DAT", "x");
  ::chmod(path("RO.DAT").c_str(), 0444);
  uint8_t a = 0;
  EXPECT_EQ(dos::get_attributes(path("RO.DAT"), a), 0);
  EXPECT_EQ(a & dos::kReadOnly, dos::kReadOnly);
  // Not replaced or written, also when the superuser runs the program.
  dos::Handle h;
  EXPECT_EQ(dos::create(path("ro.dat"), h), dos::kAccessDenied);
  EXPECT_EQ(dos::open(path("RO.DAT"), dos::kWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::open(path("RO.DAT"), dos::kReadWrite, h), dos::kAccessDenied);
  ASSERT_EQ(dos::open(path("RO.DAT"), dos::kRead, h), 0);
  EXPECT_EQ(dos::close(h), 0);
  EXPECT_EQ(get("RO.DAT"), "x");
  ::chmod(path("RO.DAT").c_str(), 0644);
  EXPECT_EQ(dos::get_attributes(path("RO.DAT"), a), 0);
  EXPECT_EQ(a & dos::kReadOnly, 0);
}

TEST_F(DosFiles, FindWithAttributes) {
  put("A.PAL", "1");
  put("b.pal", "22");
  put(".H.PAL", "3");
  put("C.MGR", "4");
  fs::create_directory(path("D.PAL"));
  // Matching ignores case, but the results come in byte order, capitals before small letters. The
  // hidden file and the directory stay out unless their attributes are asked for.
  EXPECT_EQ(find_all(path("*.PAL"), dos::kArchive), (std::vector<std::string>{"A.PAL", "b.pal"}));
  EXPECT_EQ(find_all(path("*.PAL"), dos::kArchive | dos::kHidden),
            (std::vector<std::string>{".H.PAL", "A.PAL", "b.pal"}));
  // Asking for directories adds them to the ordinary files; it does not filter the files out.
  EXPECT_EQ(find_all(path("*.PAL"), dos::kDirectory),
            (std::vector<std::string>{"A.PAL", "D.PAL", "b.pal"}));
  EXPECT_EQ(find_all(path("*.*"), 0), (std::vector<std::string>{"A.PAL", "C.MGR", "b.pal"}));
  EXPECT_TRUE(find_all(path("*.ZGR"), 0).empty());

  dos::FindData f;
  ASSERT_EQ(dos::find_first(path("B.PAL"), 0, f), 0);
  EXPECT_EQ(f.name, "b.pal");
  EXPECT_EQ(f.size, 2u);
  EXPECT_EQ(f.attributes & (dos::kDirectory | dos::kHidden), 0);
  EXPECT_EQ(dos::find_next(f), dos::kNoMoreFiles);
  EXPECT_NE(dos::find_first(path("*.XYZ"), 0, f), 0);
  EXPECT_EQ(dos::find_first(path("NODIR/*.*"), 0, f), dos::kPathNotFound);
}

TEST_F(DosFiles, FindInCurrentDirectory) {
  put("X.MGR", "1");
  fs::path old = fs::current_path();
  // The current directory belongs to the whole process, so it is put back before the result is
  // checked.
  fs::current_path(dir);
  std::vector<std::string> found = find_all("*.MGR", dos::kArchive);
  fs::current_path(old);
  EXPECT_EQ(found, (std::vector<std::string>{"X.MGR"}));
}

TEST_F(DosFiles, DateAndTimeRoundTrip) {
  // 2024-02-29 13:45:58 local time.
  uint16_t date = uint16_t(((2024 - 1980) << 9) | (2 << 5) | 29);
  // Seconds are stored halved to fit 5 bits: 13:45:58 becomes 26624 + 1440 + 29 = 28093. One
  // second later, 59 / 2 is 29 again, which is why t + 1 below gives the same value.
  uint16_t time = uint16_t((13 << 11) | (45 << 5) | (58 / 2));
  int64_t t = dos::unix_time(date, time);
  EXPECT_EQ(dos::dos_date(t), date);
  EXPECT_EQ(dos::dos_time(t), time);
  EXPECT_EQ(dos::dos_time(t + 1), time);  // two-second steps

  dos::Handle h;
  ASSERT_EQ(dos::create(path("T.DAT"), h), 0);
  EXPECT_EQ(write_text(h, "x"), 0);
  // Set after the write and before the close, so the check by stat below also proves that closing
  // does not put the current time over it.
  EXPECT_EQ(dos::set_file_time(h, date, time), 0);
  EXPECT_EQ(dos::close(h), 0);
  struct stat st;
  ASSERT_EQ(::stat(path("T.DAT").c_str(), &st), 0);
  EXPECT_EQ(int64_t(st.st_mtime), t);
  dos::FindData f;
  ASSERT_EQ(dos::find_first(path("T.DAT"), 0, f), 0);
  EXPECT_EQ(f.date, date);
  EXPECT_EQ(f.time, time);

  // Moments before 1980 are held at its first day.
  EXPECT_EQ(dos::dos_date(0), (0 << 9) | (1 << 5) | 1);
}

// A DOS date and time is local time, also in a zone with summer time: the moment is the
// one the C library's mktime gives, in winter and in summer and on the days of the
// changes (away from the hour that is skipped or repeated).
TEST_F(DosFiles, LocalTimeInAZoneWithSummerTime) {
  const char* old_zone = std::getenv("TZ");
  // Copied because setenv may invalidate the string that getenv returned; after that old_zone just
  // tells whether TZ was set at all.
  const std::string saved = old_zone ? old_zone : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  // In this zone the clock jumps from 2:00 to 3:00 on 31 March 2024, so 1:58 and 3:00 lie on
  // either side of the gap. On 27 October the hour from 2:00 to 3:00 comes twice, and 1:00 and
  // 4:00 keep clear of it. 1980 and 2107 are the ends of the 7-bit year, 1980 + 127.
  struct Moment {
    int year, month, day, hour, minute;
  } moments[] = {{2024, 1, 15, 12, 0}, {2024, 7, 1, 0, 0},  {2024, 3, 31, 1, 58},
                 {2024, 3, 31, 3, 0},  {2024, 10, 27, 1, 0}, {2024, 10, 27, 4, 0},
                 {1980, 1, 1, 0, 0},   {2107, 12, 31, 23, 58}, {2000, 6, 30, 23, 59}};
  for (const Moment& m : moments) {
    const uint16_t date = uint16_t(((m.year - 1980) << 9) | (m.month << 5) | m.day);
    const uint16_t time = uint16_t((m.hour << 11) | (m.minute << 5));
    struct tm tm {};
    tm.tm_year = m.year - 1900;
    tm.tm_mon = m.month - 1;
    tm.tm_mday = m.day;
    tm.tm_hour = m.hour;
    tm.tm_min = m.minute;
    // Lets mktime work out whether summer time holds; with 0, the July moment would be read as
    // winter time and come out an hour later.
    tm.tm_isdst = -1;
    EXPECT_EQ(dos::unix_time(date, time), int64_t(::mktime(&tm))) << m.year << "-" << m.month << "-" << m.day << " " << m.hour;
  }
  // An unset TZ and an empty one mean different things, so each is restored as it was.
  if (old_zone)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(DosFiles, ShortWriteOnFullDisk) {
  dos::Handle h;
  // Every write to /dev/full fails for lack of space. DOS reports a full disk as success with a
  // short count, so callers must compare the count as well as the code.
  ASSERT_EQ(dos::open("/dev/full", dos::kWrite, h), 0);
  // Starts at a wrong value to prove that the write itself sets the count to 0.
  std::size_t put = 99;
  uint8_t buf[10] = {};
  EXPECT_EQ(dos::write(h, buf, put), 0);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(dos::close(h), 0);
}

TEST(DosPrinter, WritesWithoutPrinterFail) {
  uint8_t b = 'x';
  std::size_t put = 0;
  // Handle 4 is the DOS printer; with no descriptor set for it, writing is an error and not a
  // short count.
  EXPECT_EQ(dos::write(4, std::span<const uint8_t>(&b, 1), put), dos::kWriteFault);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  dos::set_printer(fds[1]);
  EXPECT_EQ(dos::write(4, std::span<const uint8_t>(&b, 1), put), 0);
  EXPECT_EQ(put, 1u);
  // Takes the printer away again so that later tests in this process do not write to the pipe; the
  // byte already sent waits there for the read below.
  dos::set_printer(-1);
  char c = 0;
  EXPECT_EQ(::read(fds[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  ::close(fds[0]);
}

}  // namespace
