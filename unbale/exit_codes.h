// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The extractor's exit codes, each with the end of the run it tells of.
#pragma once

namespace unbale {

constexpr int kExitOk = 0;
// A member had an error, an archive ended without its end mark, no member was selected,
// or the help or the lines about the program were shown.
constexpr int kExitMemberError = 1;
constexpr int kExitNoMemory = 2;          // not even the smallest output block, or a list file's room
constexpr int kExitNoArchive = 3;         // no archive matches the name
constexpr int kExitArchiveUnopened = 4;   // an archive cannot be opened
constexpr int kExitArchiveEnded = 5;      // an archive ends inside a header or a squeezed tree
constexpr int kExitTableOverflow = 6;     // a crunched member's chains run in a circle
constexpr int kExitWriteFailed = 7;       // a full disk, standard output or the printer cannot be written
constexpr int kExitListFileUnopened = 8;  // a list file cannot be opened
constexpr int kExitQuiet = 36;            // the first argument "-zz"
constexpr int kExitBreak = 130;           // Ctrl-C, as 128 + SIGINT

}  // namespace unbale
