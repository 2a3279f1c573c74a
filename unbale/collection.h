// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Whole collections of archives: the run of --convert and --json over any number of
// archives, each read through once with every member decoded and checked as in test
// mode. One bad archive is reported and counted; the run goes on with the next.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "unbale/state.h"

namespace unbale {


// What test mode says of a member.
enum class Verdict { ok, crc, length, invalid_tree, unknown_method };
std::string_view verdict_text(Verdict verdict);  // "ok", "crc", "length", "invalid tree", "unknown method"

struct MemberRecord {
  MemberHeader header;
  int method = 0;           // the method byte of the header (1 stays 1 here)
  uint64_t offset = 0;      // of the header's marker in the file
  Verdict verdict = Verdict::ok;
  std::string file_name;    // the name extraction writes it under
};

struct ArchiveRecord {
  std::string path;
  uint64_t size = 0;
  std::optional<std::string> comment;  // as stored, in the IBM PC character set
  uint64_t bytes_before = 0;           // in front of the first header: a program, say
  std::optional<uint64_t> bytes_after; // behind the end mark; none without an end mark
  std::vector<std::string> errors;     // the messages of the archive and its members
  int exit_code = kExitOk;             // kExitOk, kExitMemberError after member errors, or a fatal error's code
  bool opened = false;                 // the archive was found and could be read
};

// Each member once it has been decoded and checked; data holds its bytes when they were
// asked for, else nothing. The sink may take the bytes and leave another buffer there,
// whose room serves the next member.
using MemberSink = std::function<void(const MemberRecord&, std::vector<uint8_t>& data)>;

// Reads one archive through. make_room, where given, gives back memory held for the sink
// (a member being written); it is called when a member's bytes find no room, before
// they are given up.
ArchiveRecord read_archive(const std::string& path, uint64_t size, bool keep_bytes, const MemberSink& sink,
                           const std::function<void()>& make_room = {});

// The archives a name on the command line stands for (archive_search.h), in the order of
// the directory search, each with its size; none when nothing matches.
struct FoundArchive {
  std::string path;
  uint64_t size = 0;
};
std::vector<FoundArchive> find_archives(const std::string& name);

// The progress bar's figures: archives done, members, megabytes read of all and the
// time left, the bar itself going by the bytes.
std::string collection_figures(std::size_t archives_done, std::size_t archives, long members, int64_t done,
                               int64_t total, double seconds);

// The two commands. args from the command's own word on ("--convert" or "--json").
// Returns the exit code of the run: the highest of the archives'.
int collection_command(const std::vector<std::string>& args, std::size_t current, const char* banner);

}  // namespace unbale
