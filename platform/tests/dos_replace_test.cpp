// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Created files against their surroundings: the file they replace, other names for it,
// readers that have it open, names that appear or change while the file is written, a
// sudden end; the standard streams and the file size limit at the start of a program.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>

#include "platform/dos.h"
#include "platform/file_replace.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class DosReplace : public test_support::TempFolderTest {
 protected:
  DosReplace() : TempFolderTest("dos_replace_") {}
  void write_text(dos::Handle h, std::string_view text) {
    std::size_t put = 0;
    EXPECT_EQ(dos::write(h, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, put), 0);
    EXPECT_EQ(put, text.size());
  }
  std::set<std::string> names() {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename());
    return s;
  }
  // A folder's time has the grain of the coarse clock: a change by someone else in the
  // same grain as the program's own last change is not told apart from it.
  void wait_for_the_next_grain_of_the_folder_clock() {
    struct stat st;
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    for (int i = 0; i < 1000; ++i) {
      struct timespec now {};
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
      if (now.tv_sec > st.st_mtim.tv_sec || (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec > st.st_mtim.tv_nsec))
        return;
      struct timespec pause {0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
  }
};

// The file replaced is never truncated in place: its other names (a hard link from
// outside the folder) and a reader that has it open keep the old bytes; the name gets
// the new ones only at the close, and no temporary file stays behind.
TEST_F(DosReplace, ReplacedFileKeepsItsOtherNamesAndReaders) {
  put("PIC.MGR", "old contents");
  ASSERT_EQ(::link(path("PIC.MGR").c_str(), path("elsewhere").c_str()), 0);
  dos::Handle reader, h;
  ASSERT_EQ(dos::open(path("PIC.MGR"), dos::kRead, reader), 0);
  ASSERT_EQ(dos::create(path("pic.mgr"), h), 0);
  write_text(h, "new");
  EXPECT_EQ(get("PIC.MGR"), "old contents");  // not yet
  EXPECT_EQ(dos::close(h), 0);
  EXPECT_EQ(get("PIC.MGR"), "new");
  EXPECT_EQ(get("elsewhere"), "old contents");
  uint8_t buffer[32];
  std::size_t got = 0;
  EXPECT_EQ(dos::read(reader, buffer, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "old contents");
  EXPECT_EQ(dos::close(reader), 0);
  EXPECT_EQ(names(), (std::set<std::string>{"PIC.MGR", "elsewhere"}));
}

// Two writers of one new name: the first to close takes it; the second finds the name
// taken (as by any file that appeared meanwhile) and leaves it whole.
TEST_F(DosReplace, NameThatAppearedMeanwhileIsNotReplaced) {
  dos::Handle first, second;
  ASSERT_EQ(dos::create(path("NEW.PAL"), first), 0);
  ASSERT_EQ(dos::create(path("NEW.PAL"), second), 0);
  write_text(first, "first");
  write_text(second, "second, longer");
  EXPECT_EQ(dos::close(first), 0);
  EXPECT_EQ(dos::close(second), dos::kAccessDenied);
  EXPECT_EQ(get("NEW.PAL"), "first");
  EXPECT_EQ(names(), (std::set<std::string>{"NEW.PAL"}));
}

// A name that became a directory, a FIFO or a symbolic link while the file was written
// stays what it became.
TEST_F(DosReplace, NameThatBecameSomethingElseStaysSo) {
  put("OUTSIDE", "outside");
  for (const char* kind : {"directory", "fifo", "link"}) {
    put("X.DAT", "old");
    dos::Handle h;
    ASSERT_EQ(dos::create(path("X.DAT"), h), 0) << kind;
    write_text(h, "new");
    fs::remove(path("X.DAT"));
    const std::string k = kind;
    if (k == "directory") {
      fs::create_directory(path("X.DAT"));
    } else if (k == "fifo") {
      ASSERT_EQ(::mkfifo(path("X.DAT").c_str(), 0644), 0);
    } else {
      fs::create_symlink(path("OUTSIDE"), path("X.DAT"));
    }
    EXPECT_EQ(dos::close(h), dos::kAccessDenied) << kind;
    const auto status = fs::symlink_status(path("X.DAT")).type();
    EXPECT_EQ(status, k == "directory" ? fs::file_type::directory
                      : k == "fifo"    ? fs::file_type::fifo
                                       : fs::file_type::symlink)
        << kind;
    EXPECT_EQ(get("OUTSIDE"), "outside");
    EXPECT_EQ(names(), (std::set<std::string>{"OUTSIDE", "X.DAT"})) << kind;
    fs::remove(path("X.DAT"));
  }
}

// A file under a new name shows in the folder only when complete, under its own name
// and nowhere else; discarded, it leaves nothing; a name that something else took
// meanwhile stays that thing. Both ways of linking the file under its name are taken:
// the superuser's and, in a child that gives up the privilege, every user's.
TEST_F(DosReplace, NewNameShowsOnlyWhenComplete) {
  const auto check = [this](const char* who) {
    dos::Handle h;
    ASSERT_EQ(dos::create(path("NEW.DAT"), h), 0) << who;
    write_text(h, "complete");
    EXPECT_EQ(names(), std::set<std::string>{}) << who;
    EXPECT_EQ(dos::close(h), 0) << who;
    EXPECT_EQ(get("NEW.DAT"), "complete") << who;
    ASSERT_EQ(dos::create(path("GONE.DAT"), h), 0) << who;
    write_text(h, "partial");
    EXPECT_EQ(dos::discard(h), 0) << who;
    for (const char* kind : {"directory", "fifo", "file"}) {
      ASSERT_EQ(dos::create(path("TAKEN"), h), 0) << who << kind;
      write_text(h, "mine");
      const std::string k = kind;
      if (k == "directory") {
        fs::create_directory(path("TAKEN"));
      } else if (k == "fifo") {
        ASSERT_EQ(::mkfifo(path("TAKEN").c_str(), 0644), 0);
      } else {
        put("TAKEN", "theirs");
      }
      EXPECT_EQ(dos::close(h), dos::kAccessDenied) << who << kind;
      if (k == "file") {
        EXPECT_EQ(get("TAKEN"), "theirs") << who;
      }
      fs::remove(path("TAKEN"));
    }
    EXPECT_EQ(names(), (std::set<std::string>{"NEW.DAT"})) << who;
    fs::remove(path("NEW.DAT"));
  };
  check("this process");
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    check("an unprivileged user");
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A discarded file never takes its name: the old file stays as it was.
TEST_F(DosReplace, DiscardedFileLeavesTheOldOne) {
  put("BIG.TXT", "old");
  dos::Handle h;
  ASSERT_EQ(dos::create(path("BIG.TXT"), h), 0);
  write_text(h, "partial");
  EXPECT_EQ(dos::discard(h), 0);
  EXPECT_EQ(get("BIG.TXT"), "old");
  EXPECT_EQ(names(), (std::set<std::string>{"BIG.TXT"}));
  EXPECT_EQ(dos::close(h), dos::kInvalidHandle);
}

// At a sudden end the files being written take their names with what they hold, dated
// as asked.
TEST_F(DosReplace, SuddenEndKeepsPartialFiles) {
  put("A.TXT", "old");
  dos::Handle a, b;
  ASSERT_EQ(dos::create(path("A.TXT"), a), 0);
  ASSERT_EQ(dos::create(path("B.TXT"), b), 0);
  write_text(a, "part of a");
  write_text(b, "part of b");
  dos::close_files_now(0);
  EXPECT_EQ(get("A.TXT"), "part of a");
  EXPECT_EQ(get("B.TXT"), "part of b");
  EXPECT_EQ(fs::last_write_time(path("A.TXT")).time_since_epoch(),
            fs::last_write_time(path("B.TXT")).time_since_epoch());
  struct stat st;
  ASSERT_EQ(::stat(path("A.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 0);
  EXPECT_EQ(names(), (std::set<std::string>{"A.TXT", "B.TXT"}));
  EXPECT_EQ(dos::close(a), dos::kInvalidHandle);
}

// Anything but a regular file of the target's name is refused by the replacement
// routine itself and left as it is; a socket here, beside the FIFO and directory cases.
TEST_F(DosReplace, ReplacementRefusesWhatIsNoRegularFile) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("S");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(path("D"));
  ASSERT_EQ(::mkfifo(path("F").c_str(), 0644), 0);
  for (const char* name : {"S", "D", "F"}) {
    files::Replacement r;
    EXPECT_EQ(files::begin_replacement(path(name), r), files::kNotRegularFile) << name;
    EXPECT_LT(r.fd, 0);
  }
  ::close(s);
  EXPECT_EQ(names(), (std::set<std::string>{"D", "F", "S"}));
  EXPECT_EQ(files::replacement_error(files::kNotRegularFile), "not a regular file");
}

// A new file gets the permissions that the user's file mask leaves, as any new file.
TEST_F(DosReplace, NewFileHasTheUsualPermissions) {
  const mode_t old_mask = ::umask(022);
  dos::Handle h;
  ASSERT_EQ(dos::create(path("P.DAT"), h), 0);
  EXPECT_EQ(dos::close(h), 0);
  ::umask(old_mask);
  struct stat st;
  ASSERT_EQ(::stat(path("P.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A replaced file keeps who may read and write it: its permission bits whatever the
// user's file mask, and, for the superuser, its owner and group. Both ways of replacing
// (a created file, and an output written through the routine itself) keep them.
TEST_F(DosReplace, ReplacedFileKeepsItsPermissionsAndOwner) {
  const bool root = ::geteuid() == 0;
  const mode_t old_mask = ::umask(022);
  for (const mode_t mode : {0600u, 0640u, 0604u, 0660u, 0700u, 0666u}) {
    for (const bool created : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::oct << mode << (created ? " created" : " routine"));
      put("KEEP.DAT", "old");
      ASSERT_EQ(::chmod(path("KEEP.DAT").c_str(), mode), 0);
      if (root) {
        ASSERT_EQ(::chown(path("KEEP.DAT").c_str(), 1234, 5678), 0);
      }
      if (created) {
        dos::Handle h;
        ASSERT_EQ(dos::create(path("KEEP.DAT"), h), 0);
        write_text(h, "new");
        ASSERT_EQ(dos::close(h), 0);
      } else {
        files::Replacement r;
        ASSERT_EQ(files::begin_replacement(path("KEEP.DAT"), r), 0);
        ASSERT_EQ(::write(r.fd, "new", 3), 3);
        ASSERT_EQ(files::finish_replacement(r), 0);
      }
      EXPECT_EQ(get("KEEP.DAT"), "new");
      struct stat st;
      ASSERT_EQ(::stat(path("KEEP.DAT").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
      }
    }
  }
  ::umask(old_mask);
  EXPECT_EQ(names(), (std::set<std::string>{"KEEP.DAT"}));
}

// The look for a name whatever its case sees the program's own new files at once, and
// files made by others as soon as the folder shows the change.
TEST_F(DosReplace, NamesWhateverTheCaseStayUpToDate) {
  put("Blue.Pal", "1");
  EXPECT_EQ(dos::existing_case(path("BLUE.PAL")), path("Blue.Pal"));
  EXPECT_EQ(dos::existing_case(path("RED.PAL")), path("RED.PAL"));
  dos::Handle h;
  ASSERT_EQ(dos::create(path("Red.Pal"), h), 0);
  EXPECT_EQ(dos::existing_case(path("RED.PAL")), path("RED.PAL"));  // not there until closed
  EXPECT_EQ(dos::close(h), 0);
  EXPECT_EQ(dos::existing_case(path("RED.PAL")), path("Red.Pal"));
  wait_for_the_next_grain_of_the_folder_clock();
  put("green.pal", "2");  // by someone else
  EXPECT_EQ(dos::existing_case(path("GREEN.PAL")), path("green.pal"));
  fs::remove(path("Blue.Pal"));
  EXPECT_EQ(dos::existing_case(path("BLUE.PAL")), path("BLUE.PAL"));
  EXPECT_EQ(dos::remove(path("RED.PAL")), 0);
  EXPECT_EQ(dos::existing_case(path("red.pal")), path("red.pal"));
  EXPECT_EQ(names(), (std::set<std::string>{"green.pal"}));
}

// A program started with its standard streams closed gets them on the null device, so
// that the files it opens never take their numbers; a file size limit reads as a full
// disk instead of a signal. Both run in a child process of their own.
TEST(DosProcess, ClosedStandardStreamsAndFileSizeLimit) {
  test_support::TempFolder folder("dos_process_");
  ASSERT_FALSE(folder.path.empty());
  const std::string& dir = folder.path;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(0);
    ::close(1);
    ::close(2);
    dos::prepare_process();
    for (int fd = 0; fd <= 2; ++fd)
      if (::fcntl(fd, F_GETFD) == -1) ::_exit(10 + fd);
    struct stat st, null_st;
    if (::fstat(1, &st) != 0 || ::stat("/dev/null", &null_st) != 0 || st.st_rdev != null_st.st_rdev) ::_exit(20);
    dos::Handle h;
    if (dos::create(dir + "/F.DAT", h) != 0) ::_exit(21);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    static uint8_t data[8192] = {};
    std::size_t put = 0;
    if (dos::write(h, data, put) != 0 || put != 4096) ::_exit(22);
    if (dos::close(h) != 0) ::_exit(23);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(dir + "/F.DAT"), 4096u);
}

}  // namespace
