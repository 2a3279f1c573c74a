// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter as a program: start-up, the main screen, the main menu's keys, leaving.
// Most tests run build/koldar on a script in an empty temporary folder, so that the icon
// file comes from the program's folder.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "painter/main_menu.h"
#include "painter/state.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class Program : public test_support::TempFolderTest {
 protected:
  Program() : TempFolderTest("koldar_shell_") {}

  // Runs the program on the script in the folder; returns its exit status, stderr in
  // messages.
  int run(const std::string& script, const std::string& program = BUILD_DIR "/koldar") {
    std::ofstream(dir + "/script.txt") << script;
    const std::string command = "cd '" + dir + "' && '" + program +
                                "' --script script.txt >/dev/null 2>messages.txt";
    const int status = std::system(command.c_str());
    std::ifstream in(dir + "/messages.txt");
    messages.assign(std::istreambuf_iterator<char>(in), {});
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string messages;
};

// What shows that the main screen is on view, with the status bar in its colour.
std::string main_screen(int status_bar) {
  return "expect-pixel 0 0 12\nexpect-pixel 1 348 12\nexpect-pixel 639 349 12\n"
         "expect-pixel 100 100 8\nexpect-pixel 100 200 8\n"
         "expect-pixel 172 138 15\nexpect-pixel 219 186 15\nexpect-pixel 592 286 15\n"
         "expect-pixel 239 206 " + std::to_string(status_bar) + "\nexpect-pixel 238 205 15\n";
}
const std::string kSetupScreen = "expect-pixel 100 200 1\n";
const std::string kQuit = "key F\nkey Q\nkey Y\n";

TEST_F(Program, MainScreenAndQuit) {
  EXPECT_EQ(run(main_screen(4) + kQuit), 0) << messages;
}

TEST_F(Program, MainMenuKeys) {
  // Esc, Enter and S without a picture choose nothing; lower-case letters choose; a
  // key typed with the one that ends an activity is thrown away.
  EXPECT_EQ(run("key Esc\nkey Enter\nkey S\n" + main_screen(4) + "key s\n" + main_screen(4) +
                "key t\n" + kSetupScreen + "key Esc\n" + main_screen(4) +
                "key T\ntype Et\n" + main_screen(4) + "key f\nkey q\nkey y\n"),
            0)
      << messages;
}

TEST_F(Program, PointerChoosesAnIconOnItsFrame) {
  EXPECT_EQ(run("pointer 94 286 right\nwait 1\npointer 94 286\n" + kSetupScreen +
                "key E\n" + main_screen(4) + "pointer 172 138 left\nwait 1\npointer 0 0\n"
                "key Q\nkey Y\n"),
            0)
      << messages;
}

TEST_F(Program, StatusBarFollowsThePicture) {
  // A drawn picture turns the bar green; changing the formula forgets the picture.
  EXPECT_EQ(run("key D\nkey G\n" + main_screen(2) + "key T\nkey K\nkey E\n" + main_screen(4) +
                kQuit),
            0)
      << messages;
  // A zoom left with Q keeps it; an accepted one forgets it.
  EXPECT_EQ(run("key D\nkey G\nkey S\nkey Z\nkey Q\n" + main_screen(2) +
                "key S\nkey Z\nkey E\n" + main_screen(4) + kQuit),
            0)
      << messages;
}

TEST_F(Program, IconFileMissingOrShort) {
  // (The script display adds a line of its own about the steps not run.)
  auto first_line = [&] { return messages.substr(0, messages.find('\n')); };
  // A program without an icon file beside it or in its data folder, started in a folder
  // without one: every place searched is named.
  fs::create_directory(dir + "/bin");
  fs::copy_file(BUILD_DIR "/koldar", dir + "/bin/koldar");
  EXPECT_EQ(run(kQuit, dir + "/bin/koldar"), 2);
  EXPECT_EQ(first_line(), "KOLDAR: I/O ERROR #2 READING KOLDAR.SPR OR " + dir +
                          "/bin/KOLDAR.SPR OR " + dir +
                          "/share/koldar/KOLDAR.SPR (FILE NOT FOUND)");
  // A short one in the data folder is the one named.
  fs::create_directories(dir + "/share/koldar");
  std::ofstream(dir + "/share/koldar/KOLDAR.SPR") << std::string(7004, 'x');
  EXPECT_EQ(run(kQuit, dir + "/bin/koldar"), 100);
  EXPECT_EQ(first_line(), "KOLDAR: I/O ERROR #100 READING " + dir +
                          "/share/koldar/KOLDAR.SPR (FILE TOO SHORT)");
  // A short one beside the program is the one named.
  std::ofstream(dir + "/bin/KOLDAR.SPR") << std::string(7004, 'x');
  EXPECT_EQ(run(kQuit, dir + "/bin/koldar"), 100);
  EXPECT_EQ(first_line(), "KOLDAR: I/O ERROR #100 READING " + dir +
                          "/bin/KOLDAR.SPR (FILE TOO SHORT)");
  // A short icon file in the folder is not passed over for the one beside the program.
  std::ofstream(dir + "/KOLDAR.SPR") << std::string(7004, 'x');
  EXPECT_EQ(run(kQuit), 100);
  EXPECT_EQ(first_line(), "KOLDAR: I/O ERROR #100 READING KOLDAR.SPR (FILE TOO SHORT)");
  // A longer one is read.
  std::ofstream(dir + "/KOLDAR.SPR") << std::string(7006, 'x');
  EXPECT_EQ(run(kQuit), 0) << messages;
}

// An installation moved as a whole: the icon file is found in the data folder beside the
// program's folder, with the painter started in a folder of pictures elsewhere.
TEST_F(Program, IconFileOfAMovedInstallation) {
  fs::create_directories(dir + "/moved/bin");
  fs::create_directories(dir + "/moved/share/koldar");
  fs::copy_file(BUILD_DIR "/koldar", dir + "/moved/bin/koldar");
  fs::copy_file(BUILD_DIR "/KOLDAR.SPR", dir + "/moved/share/koldar/KOLDAR.SPR");
  EXPECT_EQ(run(main_screen(4) + kQuit, dir + "/moved/bin/koldar"), 0) << messages;
  // Its own icon file in the folder of pictures still comes first.
  std::ofstream(dir + "/KOLDAR.SPR") << std::string(7004, 'x');
  EXPECT_EQ(run(kQuit, dir + "/moved/bin/koldar"), 100);
}

// The command line of the program itself: help, version, and a refused argument named
// before the usage.
TEST_F(Program, CommandLine) {
  struct Case {
    std::string args;
    int status;
    std::string out, err;  // the first line of each
  } cases[] = {
      {"-h", 0, "Usage: koldar [--script FILE]", ""},
      {"--help", 0, "Usage: koldar [--script FILE]", ""},
      {"--version", 0, "koldar " KOLDAR_VERSION, ""},
      {"--bogus", 2, "", "koldar: unknown argument '--bogus'"},
  };
  for (const Case& c : cases) {
    const std::string command = "cd '" + dir + "' && '" BUILD_DIR "/koldar' " + c.args +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.args;
    const std::pair<std::string, std::string> outputs[] = {{"/out.txt", c.out},
                                                           {"/err.txt", c.err}};
    for (const auto& [file, first] : outputs) {
      std::ifstream in(dir + file);
      std::string line;
      std::getline(in, line);
      EXPECT_EQ(line, first) << c.args;
      if (!first.empty() && first.rfind("Usage", 0) != 0) {
        std::getline(in, line);
        EXPECT_EQ(line.rfind("Usage: koldar", 0) == 0, c.status != 0) << c.args;
      }
    }
  }
}

// The example script of the manual runs to its end, and the painter then ends normally.
TEST_F(Program, ManualsExampleScript) {
  std::ifstream in(SOURCE_DIR "/README.md");
  const std::string manual(std::istreambuf_iterator<char>(in), {});
  const std::size_t heading = manual.find("### Example\n");
  ASSERT_NE(heading, std::string::npos);
  const std::size_t start = manual.find("```\n", heading) + 4;
  const std::size_t end = manual.find("```", start);
  ASSERT_LT(start, end);
  EXPECT_EQ(run(manual.substr(start, end - start)), 0) << messages;
  EXPECT_TRUE(fs::exists(dir + "/main.png"));
}

// In this process: the palette and the type letter as the main menu leaves them.
TEST_F(Program, PaletteEntriesAndTypeLetterAtEveryPass) {
  fs::copy_file(BUILD_DIR "/KOLDAR.SPR", dir + "/KOLDAR.SPR");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  display::Script script;
  std::string error;
  ASSERT_TRUE(display::parse_script("key T\nkey Z\nkey E\n" + kQuit, script, error)) << error;
  display::start_script(std::move(script), "koldar");
  const int status = painter::run_painter();
  fs::current_path(before);
  EXPECT_EQ(display::finish(status), 0);
  uint8_t codes[16];
  gfx::HardwarePalette(codes);
  EXPECT_EQ(codes[5], 37);
  EXPECT_EQ(codes[13], 37);
  EXPECT_EQ(painter::pic.type_letter, 'Z');
  EXPECT_EQ(painter::pic.current_palette.colors[1], 49);
  for (const auto& strip : painter::pic.strips) EXPECT_TRUE(strip.empty());
}

}  // namespace
