// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter against files it cannot use: an icon file that is a directory, and a
// parameter file whose window values are the largest the 6-byte real holds.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/value_text.h"
#include "platform/graphics.h"
#include "platform/tests/support/temp_folder.h"
#include "painter/tests/support/script_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

class HostileFiles : public test_support::TempFolderTest {
 protected:
  HostileFiles() : TempFolderTest("storage_hardening_") {}
  void put(const std::string& name, const Bytes& bytes) const {
    painter_test::write_bytes(path(name), bytes);
  }

  // Runs build/koldar on the script in the test's folder: its exit status, or 128 plus
  // the signal that ended it. A run that does not end is stopped after 120 seconds.
  int run(const std::string& script) {
    return painter_test::run_koldar(dir, script, messages, {.seconds = 120});
  }

  std::string messages;
};

// A directory named KOLDAR.SPR in the current directory is the icon file the painter
// finds; it cannot be read as one, so the painter stops at start-up with its error report
// and the code as exit status, before the graphics mode starts.
TEST_F(HostileFiles, IconFileThatIsADirectory) {
  fs::create_directory(path("KOLDAR.SPR"));
  const int status = run("key F\nkey Q\nkey Y\n");
  EXPECT_GT(status, 0);
  EXPECT_LT(status, 128) << "ended by a signal";
  EXPECT_NE(messages.find("KOLDAR: I/O ERROR #" + std::to_string(status)), std::string::npos) << messages;
}

// Window values at the ends of the 6-byte real's range (and a window turned inside out)
// with the greatest depth: the setup screen shows them, a full draw pass runs over them
// and ends, and the painter quits normally.
TEST_F(HostileFiles, HugeRealsInAParameterFileStillLetTheDrawEnd) {
  const double largest = 1.7014118346015974e38;  // (2 - 2^-39) x 2^126
  struct Case {
    const char* what;
    formats::Parameters window;
  };
  const Case cases[] = {
      {"largest", {-largest, -largest, largest, largest, 32767}},
      {"inside out", {largest, largest, -largest, -largest, 32767}},
      {"a point", {1e-38, 1e-38, 1e-38, 1e-38, 200}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    formats::Strips strips;
    for (auto& s : strips) s.assign(formats::kPictureRecordBytes, 0);
    ASSERT_EQ(formats::write_picture(path("HUGE.MGR"), path("HUGE.MDT"), strips, c.window), 0);
    const std::string script =
        "key F\nkey G\nkey O\nkey E\n"  // load HUGE, the only entry
        "expect-pixel 239 210 2\n"     // the status bar: a picture is in memory
        "key T\nkey E\n"                // the setup screen shows the window
        "key D\nkey G\nwait 400\n"      // a full pass: 350 rows and then some
        "key F\nkey Q\nkey Y\n";
    EXPECT_EQ(run(script), 0) << c.what << "\n" << messages;
  }
}

// The setup screen's text of a loaded value beyond the screen's one integer digit: its
// sign, the first digit of its integer part and its decimals, for values beyond every
// integer type too.
TEST(HostileValues, TextOfValuesBeyondOneDigit) {
  EXPECT_EQ(painter::value_text(1.7014118346015974e38), "+1.0000000");
  EXPECT_EQ(painter::value_text(-9.5e30), "-9.0000000");
  EXPECT_EQ(painter::value_text(-12345.5), "-1.5000000");
}

}  // namespace
