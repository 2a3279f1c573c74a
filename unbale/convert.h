// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Conversion of ARC archives into the formats of today's tools (tar, compressed tar, zip
// and 7z) through libarchive: every member is decoded and checked on the way, and goes in
// under the name it gets on extraction, dated as extraction dates it, with mode 0644. A
// member that fails its check goes in as NAME.damaged, so that nothing is lost and
// nothing damaged passes for sound.
#pragma once
#include <functional>
#include <string>

#include "unbale/collection.h"

struct archive;

namespace unbale {

struct ConversionFormat {
  const char* name;       // on the command line, and the output's extension
  int (*set_format)(struct archive*);
  int (*add_filter)(struct archive*);  // null: no compression around the format
  bool streams;           // can be written to a pipe
  const char* options;    // libarchive's options for the writer, or null
};

// The conversion of a run: its format and where the outputs go. With the folder "-" every
// archive's members go into one stream on the standard output.
struct Conversion {
  const ConversionFormat* format = nullptr;
  std::string folder;               // ends in "/" unless empty (the current folder)
  bool to_standard_output = false;
  struct archive* stream = nullptr; // the standard output's stream, or the archive being written
  // Archives of this size on have their members written on a thread of their own: the
  // writing of a smaller one is over sooner than a thread is started.
  uint64_t threaded_from = 1 << 20;
};

// Ends the program with a message for an unknown format, or one that cannot go to "-".
void begin_conversion(Conversion& conversion, const std::string& format_name, const std::string& folder);
// Converts one archive; member_done is called after each member.
ArchiveRecord convert_archive(Conversion& conversion, const FoundArchive& found, const std::function<void()>& member_done);
// Closes the standard output's stream; its exit code (0, or 7 when it could not be written).
int end_conversion(Conversion& conversion);

// The name of the output for an archive: its base name without its extension, in the
// folder, with the format's extension.
std::string conversion_output_path(const Conversion& conversion, const std::string& archive_path);

// At a sudden end (inside a signal handler): the output being written is removed, so that
// no half-written archive is left behind.
void abandon_conversion_now();

}  // namespace unbale
