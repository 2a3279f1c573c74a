// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The script player: the grammar, when steps run (idle polls, ReadKey, wait N), the
// pointer driver, the exit statuses and the screenshots; and the program start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/png.h"
#include "platform/pointer.h"
#include "platform/run.h"
#include "platform/tests/support/temp_folder.h"

namespace {

using display::Step;

display::Script parse(std::string_view text) {
  display::Script s;
  s.name = "t.txt";
  std::string error;
  EXPECT_TRUE(display::parse_script(text, s, error)) << error;
  return s;
}

// A fresh run of a script, as run_program starts it: the display first, then the graphics.
void start(std::string_view text) {
  display::start_script(parse(text), "probe");
  gfx::InitGraph();
}

// Something new on view, as a drawing pass makes it after each row.
void draw() {
  static int n = 0;
  gfx::PutPixel(0, 0, 1 + (n++ & 1));
}

mouse::Registers pointer_call(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  mouse::Registers r{function, 0, cx, dx};
  mouse::Interrupt33(r);
  return r;
}

TEST(ScriptGrammar, StepsOfEveryKind) {
  const display::Script s = parse(
      "# comment\n"
      "\n"
      "  key a\r\n"
      "key Enter\n"
      "key F10\n"
      "type  hello world \n"
      "pointer 639 349 middle left\n"
      "pointer 0 0\n"
      "wait 100\n"
      "screenshot out dir/a.png  \n"
      "expect-pixel 10 20 15\n");
  ASSERT_EQ(s.steps.size(), 9u);
  EXPECT_EQ(s.steps[0].kind, Step::Key);
  EXPECT_EQ(s.steps[0].keys, "a");
  EXPECT_EQ(s.steps[0].line, 3);
  EXPECT_EQ(s.steps[1].keys, "\r");
  EXPECT_EQ(s.steps[2].keys, std::string("\0D", 2));
  EXPECT_EQ(s.steps[3].kind, Step::Type);
  EXPECT_EQ(s.steps[3].keys, "hello world ");
  EXPECT_EQ(s.steps[4].kind, Step::PointerMove);
  EXPECT_EQ(s.steps[4].x, 639);
  EXPECT_EQ(s.steps[4].y, 349);
  EXPECT_EQ(s.steps[4].buttons, 5);
  EXPECT_EQ(s.steps[5].buttons, 0);
  EXPECT_EQ(s.steps[6].kind, Step::Wait);
  EXPECT_EQ(s.steps[6].value, 100);
  EXPECT_EQ(s.steps[7].kind, Step::Screenshot);
  EXPECT_EQ(s.steps[7].file, "out dir/a.png");
  EXPECT_EQ(s.steps[8].kind, Step::ExpectPixel);
  EXPECT_EQ(s.steps[8].line, 11);
  EXPECT_EQ(s.steps[8].value, 15);
}

TEST(ScriptGrammar, BadLinesAreReportedWithTheirNumber) {
  const char* bad[] = {
      "key", "key Foo", "key ab", "key a b", "kye a", "type", "type caf\xC3\xA9",
      "pointer 640 0", "pointer 0 350", "pointer -1 0", "pointer 1", "pointer 1 2 left left",
      "pointer 1 2 up", "wait", "wait 0", "wait x", "wait 5 6", "wait 2000000001", "screenshot",
      "expect-pixel 1 2", "expect-pixel 1 2 16", "expect-pixel 1 2 3 4", "expect-pixel 1x 2 3",
  };
  for (const char* line : bad) {
    display::Script s;
    s.name = "t.txt";
    std::string error;
    EXPECT_FALSE(display::parse_script(std::string("# ok\nkey a\n") + line + "\nkey b\n", s, error))
        << line;
    EXPECT_EQ(error.rfind("t.txt:3: ", 0), 0u) << line << " -> " << error;
  }
}

TEST(ScriptGrammar, KeyNames) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a", "a"},          {"Z", "Z"},          {"#", "#"},          {"~", "~"},
      {"Enter", "\r"},     {"Esc", "\x1b"},     {"Backspace", "\b"}, {"Tab", "\t"},
      {"Space", " "},      {"esc", "\x1b"},     {"ENTER", "\r"},
      {"Up", {'\0', 72}},  {"Down", {'\0', 80}}, {"Left", {'\0', 75}}, {"Right", {'\0', 77}},
      {"Home", {'\0', 71}}, {"End", {'\0', 79}}, {"PgUp", {'\0', 73}}, {"PgDn", {'\0', 81}},
      {"Ins", {'\0', 82}}, {"Del", {'\0', 83}},  {"F1", {'\0', 59}},  {"F2", {'\0', 60}},
      {"F9", {'\0', 67}},  {"F10", {'\0', 68}},
      {"F11", ""},         {"F0", ""},          {"Return", ""},      {"ab", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(display::key_bytes(c.name), c.bytes) << c.name;
}

TEST(ScriptRun, AStepWaitsForAnIdlePoll) {
  start("key a\nkey b\n");
  // A pass that draws between its polls never reaches a step.
  for (int row = 0; row < 1000; ++row) {
    draw();
    ASSERT_FALSE(crt::KeyPressed()) << row;
  }
  // The first poll with nothing new drawn is idle: it runs the step and sees the key.
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 'a');
  // Pointer queries never run steps.
  for (int i = 0; i < 1000; ++i) pointer_call(3);
  EXPECT_FALSE(display::key_waiting());
}

TEST(ScriptRun, TypeFillsTheBufferAndAFlushLoopDoesNotTakeTheNextStep) {
  start("type xy\nkey z\n");
  draw();
  EXPECT_FALSE(crt::KeyPressed());
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(display::keys_waiting(), 2u);
  // The loop that throws away waiting keys, as a menu does before it draws.
  std::string thrown;
  while (crt::KeyPressed()) thrown += char(crt::ReadKey());
  EXPECT_EQ(thrown, "xy");
  EXPECT_FALSE(display::key_waiting());
  EXPECT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 'z');
}

TEST(ScriptRun, WaitCountsCallsOfKeyPressed) {
  // A key that starts a pass, then one that stops it after its 100th row.
  start("key g\nwait 100\nkey x\n");
  draw();
  crt::KeyPressed();
  ASSERT_TRUE(crt::KeyPressed());
  EXPECT_EQ(crt::ReadKey(), 'g');
  int rows = 0;
  for (; rows < 1000; ++rows) {
    draw();
    if (crt::KeyPressed()) break;
  }
  EXPECT_EQ(rows + 1, 100);  // the 100th call sees the key
  EXPECT_EQ(crt::ReadKey(), 'x');
}

TEST(ScriptRun, WaitCountsIdlePollsToo) {
  start("wait 5\nkey x\n");
  std::vector<bool> seen;
  for (int i = 0; i < 8; ++i) seen.push_back(crt::KeyPressed());
  // Call 1 is busy (InitGraph came before it), call 2 is idle and starts the wait, and
  // the 5th call after it brings the key.
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false, false, false, true, true}));
}

TEST(ScriptRun, ReadKeyRunsStepsAndTheScriptedPointerIsReported) {
  start("pointer 10 20 left right\nkey Up\npointer 600 300\nkey q\n");
  // ReadKey with no key waiting goes on through the steps until a key arrives.
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_EQ(crt::ReadKey(), 72);
  mouse::Registers r = pointer_call(3);
  EXPECT_EQ(r.bx, 3);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(r.dx, 20);
  EXPECT_EQ(crt::ReadKey(), 'q');
  r = pointer_call(3);
  EXPECT_EQ(r.bx, 0);
  EXPECT_EQ(r.cx, 600);
  EXPECT_EQ(r.dx, 300);
}

TEST(ScriptRun, PointerDriverFunctions) {
  start("");
  mouse::Registers r = pointer_call(0);
  EXPECT_EQ(r.ax, 0xFFFF);  // installed
  EXPECT_EQ(r.bx, 3);       // three buttons
  EXPECT_EQ(display::pointer().level, -1);
  r = pointer_call(3);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 175);
  pointer_call(4, 100, 200);
  r = pointer_call(3);
  EXPECT_EQ(r.ax, 3);
  EXPECT_EQ(r.cx, 100);
  EXPECT_EQ(r.dx, 200);
  pointer_call(4, 9999, uint16_t(-5));  // kept on the screen
  r = pointer_call(3);
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 0);
  // Shown at 0; a second show does not count above 0, hides count down.
  pointer_call(1);
  pointer_call(1);
  EXPECT_EQ(display::pointer().level, 0);
  pointer_call(2);
  pointer_call(2);
  pointer_call(1);
  EXPECT_EQ(display::pointer().level, -1);
}

TEST(ScriptRun, ALoopOnThePointerAloneCountsAsIdle) {
  start("pointer 5 6 right\n");
  int polls = 0;
  while (pointer_call(3).bx != 2 && polls < 1'000'000) ++polls;
  EXPECT_GE(polls, 100'000);
  EXPECT_LT(polls, 1'000'000);
}

TEST(ScriptRun, FinishNamesTheFirstStepNotRun) {
  start("key a\nkey b\n");
  EXPECT_EQ(crt::ReadKey(), 'a');
  testing::internal::CaptureStderr();
  EXPECT_EQ(display::finish(0), display::kScriptNotDone);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("t.txt:2"), std::string::npos);
  EXPECT_EQ(display::finish(7), 7);
  EXPECT_EQ(crt::ReadKey(), 'b');
  EXPECT_EQ(display::finish(0), 0);
}

using ScriptDeathTest = testing::Test;

TEST_F(ScriptDeathTest, FailedExpectPixelEndsWithStatus2) {
  EXPECT_EXIT(
      {
        start("expect-pixel 0 0 0\nexpect-pixel 5 7 3\nkey a\n");
        gfx::PutPixel(5, 7, 9);
        crt::ReadKey();
      },
      testing::ExitedWithCode(2), "probe: t.txt:2: expect-pixel 5 7: expected entry 3, found entry 9");
}

TEST_F(ScriptDeathTest, IdlePollAfterTheLastStepEndsWithStatus3) {
  EXPECT_EXIT(
      {
        start("key a\n");
        while (!crt::KeyPressed()) {
        }
        crt::ReadKey();
        for (;;) crt::KeyPressed();
      },
      testing::ExitedWithCode(3), "t.txt: the script ran out");
}

TEST_F(ScriptDeathTest, ReadKeyAfterTheLastStepEndsWithStatus3) {
  EXPECT_EXIT(
      {
        start("expect-pixel 0 0 0\n");
        crt::ReadKey();
      },
      testing::ExitedWithCode(3), "ran out");
}

TEST_F(ScriptDeathTest, AProgramThatNeverIdlesEndsWithStatus3) {
  EXPECT_EXIT(
      {
        start("key a\n");
        for (;;) {
          draw();
          crt::KeyPressed();
        }
      },
      testing::ExitedWithCode(3), "without waiting for input");
}

TEST(ScriptScreenshot, VisualPageInThePaletteInForce) {
  const test_support::TempFolder folder("display_test_");
  const std::string& dir = folder.path;
  const std::string file = dir + "/shot.png";
  start("screenshot " + file + "\nkey a\n");
  gfx::SetPalette(1, 60);  // light red
  gfx::SetFillStyle(1);
  gfx::Bar(10, 20, 19, 29);
  gfx::PutPixel(639, 349, 6);  // brown in the default palette (code 20)
  // Drawn on the hidden page: not in the picture.
  gfx::SetActivePage(1);
  gfx::PutPixel(1, 1, 15);
  gfx::SetActivePage(0);
  EXPECT_EQ(crt::ReadKey(), 'a');

  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_EQ(png::read_rgb(file, w, h, rgb), "");
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 350);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(std::size_t(y) * 640 + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  };
  EXPECT_EQ(at(0, 0), 0x000000u);
  EXPECT_EQ(at(1, 1), 0x000000u);
  EXPECT_EQ(at(10, 20), 0xFF5555u);
  EXPECT_EQ(at(19, 29), 0xFF5555u);
  EXPECT_EQ(at(20, 29), 0x000000u);
  EXPECT_EQ(at(639, 349), 0xAA5500u);
}

TEST_F(ScriptDeathTest, UnwritableScreenshotEndsWithStatus2) {
  EXPECT_EXIT(
      {
        start("screenshot /nonexistent-dir/x.png\n");
        crt::ReadKey();
      },
      testing::ExitedWithCode(2), "t.txt:1: cannot write screenshot");
}

// --- program start ---

bool body_ran = false;
int menu_body() {
  body_ran = true;
  gfx::InitGraph();
  // A menu: poll the keyboard and the pointer until Q or a left button.
  for (;;) {
    if (crt::KeyPressed() && crt::ReadKey() == 'q') return 0;
    if (pointer_call(3).bx == 1) return 5;
  }
}

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  body_ran = false;
  return platform::run_program(int(argv.size()), argv.data(), "probe", menu_body);
}

TEST(RunProgram, Arguments) {
  const test_support::TempFolder folder("display_test_");
  const std::string& dir = folder.path;
  const std::string good = dir + "/good.txt", bad = dir + "/bad.txt", early = dir + "/early.txt";
  std::FILE* f = std::fopen(good.c_str(), "w");
  std::fputs("key x\npointer 1 1 left\n", f);
  std::fclose(f);
  f = std::fopen(bad.c_str(), "w");
  std::fputs("key x\n\nwait -3\n", f);
  std::fclose(f);
  f = std::fopen(early.c_str(), "w");
  std::fputs("key q\nkey x\n", f);
  std::fclose(f);

  // Command lines that end before the body runs: the status, the first line on standard
  // output and on standard error ("" for nothing), and whether the usage follows.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
    bool usage;
  } cases[] = {
      {{"--help"}, 0, "Usage: probe [--script FILE]", "", true},
      {{"-h"}, 0, "Usage: probe [--script FILE]", "", true},
      {{"--version"}, 0, "probe " KOLDAR_VERSION, "", false},
      {{"--script", good, "--version"}, 0, "probe " KOLDAR_VERSION, "", false},
      {{"--bogus"}, 2, "", "probe: unknown argument '--bogus'", true},
      {{"-H"}, 2, "", "probe: unknown argument '-H'", true},
      {{"--script", good, "more"}, 2, "", "probe: unknown argument 'more'", true},
      {{""}, 2, "", "probe: unknown argument ''", true},
      {{"--script"}, 2, "", "probe: '--script' needs a FILE", true},
      {{"--script", good, "--script", good}, 2, "", "probe: only one '--script FILE'", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"probe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run(args);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string& first = c.err.empty() ? out : err;
    const std::string& other = c.err.empty() ? err : out;
    const std::string what = c.err.empty() ? c.out : c.err;
    EXPECT_EQ(status, c.status) << args.back();
    EXPECT_EQ(first.substr(0, first.find('\n')), what);
    EXPECT_EQ(other, "") << args.back();
    EXPECT_EQ(first.find("Usage: probe [--script FILE]\n") != std::string::npos, c.usage)
        << args.back();
    EXPECT_FALSE(body_ran) << args.back();
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"probe", "--script", bad}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad.txt:3: "), std::string::npos);
  EXPECT_FALSE(body_ran);

  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"probe", "--script", dir + "/missing.txt"}), 2);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(body_ran);

  EXPECT_EQ(run({"probe", "--script", good}), 5);
  EXPECT_TRUE(body_ran);

  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"probe", "--script", early}), display::kScriptNotDone);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("early.txt:2"), std::string::npos);
}

}  // namespace
