// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// What the painter's commands that write files share: their one way out of a failure, the
// reading of their arguments and palette, and an output file that appears under its name
// only when complete.
#pragma once
#include <signal.h>

#include <span>
#include <string>
#include <string_view>

#include "platform/file_replace.h"
#include "platform/graphics.h"

namespace painter {

// A command line that cannot be used.
constexpr int kUsageError = 2;
// The deepest a parameter file can hold (a signed 16-bit word).
constexpr int kMostDepth = 32767;

// The one way out of a failed command: the message on the standard error output (with
// the commands' usage, when asked) and the exit status.
int fail(int status, const std::string& message, bool with_usage = false);
int usage_error(const std::string& message);

// "KOLDAR: I/O ERROR #2 READING A.MDT (FILE NOT FOUND)", as the painter's own reports.
enum Doing { kReading, kWriting };
int io_error(int code, Doing doing, const std::string& file);

// The formula whose type letter a file name's extension carries before the kind: "x.MDT"
// and "x.mdt" give 1 for kind "DT". 0 when the extension is no letter and kind.
int formula_of_file(const std::string& path, std::string_view kind);

// Does the name end in this extension (".png", ".gif"), in any case, after a name?
bool ends_in(const std::string& path, std::string_view extension);

// A whole number of digits only, at most `most`; -1 when it is not one.
long number_of(std::string_view text, long most);

// "WIDTHxHEIGHT", each side from least to most.
bool parse_size(std::string_view text, int least, int most, int& width, int& height);

// The picture of a screen in the shape the screen shows (4:3 at 640 columns): its rows
// spread evenly over the taller picture, row i showing the screen row under its middle.
constexpr int kAspectRows = 480;
constexpr int aspect_screen_row(int i) { return (2 * i + 1) * gfx::kHeight / (2 * kAspectRows); }

// The start-up palette, or the palette file when a name is given; 0 or the exit status
// of the report already given.
int read_command_palette(const std::string& name, gfx::Palette& palette);

// The signals that end a command; the output file's temporary file goes with them.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The output file: written under a temporary name in its own folder and given the final
// name only when complete, so that a failed or interrupted write never leaves a
// half-written file under that name; Ctrl-C, SIGTERM and SIGHUP remove the temporary
// file. A name that is not a regular file (a device, a folder, a link, a FIFO) or a
// read-only file is never replaced. One output file is open at a time.
struct OutputFile {
  files::Replacement file;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { abandon(); }

  static bool disk_full(int err);

  // The DOS code of a failure on the output at path: a full disk is a short write, as
  // in the painter's saves; a name that is no regular file is refused as access denied.
  static int error_of(int err, const std::string& path);

  int begin(const std::string& path);
  int write(std::span<const uint8_t> bytes);
  // Puts the complete file under its name, once it is on the disk.
  int commit();
  // The end of a file an encoder wrote: committed when the encoder finished it, else
  // dropped with the code its sink gave (a write fault when the encoder failed itself).
  int finish(bool written, int sink_error);
  void abandon();
};

// An animation's pause between frames on the command line, in milliseconds: the GIF
// keeps hundredths of a second, and viewers show anything below two hundredths as a
// tenth of a second, so 20 ms is the least that is kept.
constexpr int kLeastDelayMs = 20;
constexpr int kMostDelayMs = 655350;
// "--delay MS" read into hundredths of a second, rounded to the nearest; false when it is
// no number in range.
bool parse_delay(std::string_view text, int& hundredths);

}  // namespace painter
