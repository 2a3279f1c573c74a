// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's files against their surroundings: saves over hard links, an autosave
// under a file size limit, screenshots over things that are no regular file or on a full
// disk, and a script file without end.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/tests/support/script_run.h"
#include "platform/graphics.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const char* kQuit = "key Q\nkey Y\n";  // in the Files menu

class Surroundings : public test_support::TempFolderTest {
 protected:
  Surroundings() : TempFolderTest("storage_surroundings_") {}
  Bytes get(const std::string& file) const { return painter_test::read_bytes(file); }
  int run(const std::string& script, painter_test::RunLimits limits = {}) {
    limits.seconds = 120;
    return painter_test::run_koldar(dir, script, messages, limits);
  }
  // The names in the test's folder but the script and its messages.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename();
      if (name != "script.txt" && name != "stderr.txt") found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  test_support::TempFolder elsewhere{"storage_outside_"};
  const std::string outside = elsewhere.path;
  std::string messages;
};


// Saving a picture and a palette under names that are hard links to files outside the
// folder: the saved files get the names, the files outside keep their bytes.
TEST_F(Surroundings, SavesOverHardLinksLeaveTheOtherNamesAlone) {
  formats::Strips strips;
  for (auto& s : strips) s.assign(formats::kPictureRecordBytes, 0x11);
  ASSERT_EQ(formats::write_picture(path("P.MGR"), path("P.MDT"), strips, {-2, -1.25, 0.5, 1.25, 100}), 0);
  for (const char* name : {"Q.MGR", "Q.MDT", "Q.PAL"}) {
    painter_test::write_bytes(outside + "/" + name, {'k', 'e', 'p', 't'});
    ASSERT_EQ(::link((outside + "/" + name).c_str(), path(name).c_str()), 0);
  }
  const std::string script =
      "key F\nkey G\nkey O\n"                                                // load P
      "key S\nkey G\nkey Enter\nkey Backspace\ntype Q\nkey Enter\nkey O\n"  // save it as Q
      "key A\nkey S\nkey G\nkey Enter\nkey Backspace\ntype Q\nkey Enter\nkey O\n";  // palette Q
  ASSERT_EQ(run(script + kQuit), 0) << messages;
  for (const char* name : {"Q.MGR", "Q.MDT", "Q.PAL"})
    EXPECT_EQ(get(outside + "/" + name), (Bytes{'k', 'e', 'p', 't'})) << name;
  EXPECT_EQ(get(path("Q.MGR")), get(path("P.MGR")));
  EXPECT_EQ(get(path("Q.MDT")), get(path("P.MDT")));
  EXPECT_EQ(get(path("Q.PAL")).size(), 17u);
  EXPECT_EQ(names(), (std::vector<std::string>{"P.MDT", "P.MGR", "Q.MDT", "Q.MGR", "Q.PAL"}));
}

// A file size limit whose signal the painter finds at its default: the autosave runs
// into a full disk (error 101, shown after the pass) instead of ending the session; the
// picture file of the earlier autosave stays whole, and the parameter file, which fits,
// is written anew.
TEST_F(Surroundings, AutosaveUnderAFileSizeLimit) {
  const Bytes earlier(112500, 0x3C);
  painter_test::write_bytes(path("AUTOSAVE.MGR"), earlier);
  const std::string dialog = painter_test::expect_autosave_error(101);
  const std::string script = "key T\nkey O\nkey E\n"  // AUTOSAVE on
                             "key D\nkey G\n" +       // a full Draw pass
                             dialog + "key Enter\nkey F\n";
  const int status = run(script + kQuit, {.file_bytes = 30000, .size_signal_ignored = false});
  EXPECT_EQ(status, 0) << messages;
  EXPECT_EQ(get(path("AUTOSAVE.MGR")), earlier);
  EXPECT_EQ(fs::file_size(path("AUTOSAVE.MDT")), 26u);
  EXPECT_EQ(names(), (std::vector<std::string>{"AUTOSAVE.MDT", "AUTOSAVE.MGR"}));
}

// A screenshot never replaces what is not a regular file (a FIFO, a directory, a
// symbolic link): the run ends with status 2 and a message, and the thing stays. On a
// full disk the file of that name stays as it was; over a hard link the other name keeps
// its bytes.
TEST_F(Surroundings, ScreenshotTargets) {
  ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0644), 0);
  fs::create_directory(path("folder.png"));
  painter_test::write_bytes(outside + "/linked", {'o', 'l', 'd'});
  fs::create_symlink(outside + "/linked", path("link.png"));
  for (const char* name : {"pipe.png", "folder.png", "link.png"}) {
    EXPECT_EQ(run(std::string("screenshot ") + name + "\n"), 2) << name;
    EXPECT_NE(messages.find("cannot write screenshot " + std::string(name) + ": not a regular file"),
              std::string::npos)
        << messages;
  }
  EXPECT_EQ(fs::symlink_status(path("pipe.png")).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_directory(path("folder.png")));
  EXPECT_TRUE(fs::is_symlink(path("link.png")));
  EXPECT_EQ(get(outside + "/linked"), (Bytes{'o', 'l', 'd'}));

  painter_test::write_bytes(path("shot.png"), {'o', 'l', 'd'});
  EXPECT_EQ(run("screenshot shot.png\n", {.file_bytes = 1000, .size_signal_ignored = false}), 2) << messages;
  EXPECT_NE(messages.find("cannot write screenshot shot.png"), std::string::npos) << messages;
  EXPECT_EQ(get(path("shot.png")), (Bytes{'o', 'l', 'd'}));

  fs::remove(path("shot.png"));
  ASSERT_EQ(::link((outside + "/linked").c_str(), path("shot.png").c_str()), 0);
  EXPECT_EQ(run("screenshot shot.png\nkey F\n" + std::string(kQuit)), 0) << messages;
  EXPECT_EQ(get(outside + "/linked"), (Bytes{'o', 'l', 'd'}));
  const Bytes png = get(path("shot.png"));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(names(), (std::vector<std::string>{"folder.png", "link.png", "pipe.png", "shot.png"}));
}

// A script file beyond 64 MiB (here a sparse one) is refused before anything runs.
TEST_F(Surroundings, ScriptLargerThanTheLimit) {
  const std::string script = path("huge.txt");
  {
    const int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (off_t(64) << 20) + 1), 0);
    ::close(fd);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    ::dup2(::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::dup2(::open("/dev/null", O_WRONLY), 1);
    ::alarm(120);
    ::execl(BUILD_DIR "/koldar", "koldar", "--script", "huge.txt", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const Bytes err = get(path("stderr.txt"));
  EXPECT_EQ(std::string(err.begin(), err.end()), "koldar: huge.txt: the script is larger than 64 MiB\n");
}

}  // namespace
