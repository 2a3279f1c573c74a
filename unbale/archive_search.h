// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The archives an archive name on the command line stands for: "/" for each backslash,
// ".ARC" added when its last part has no extension, then a directory search in which a
// wildcard passes over what is no regular file (a FIFO, a device, a socket), as the
// search passes over folders. A name without a wildcard is found as it is, so that opening
// it refuses what is not an archive.
#pragma once
#include <string>

#include "platform/dos.h"

namespace unbale {

// The name with every backslash turned into "/", as every path of the command line takes it.
std::string slashes(std::string s);

// The search pattern an archive name stands for.
std::string archive_pattern(const std::string& name);

// The first archive the pattern finds, and the next; dos::kOk while there is one.
int find_first_archive(const std::string& pattern, dos::FindData& found);
int find_next_archive(const std::string& pattern, dos::FindData& found);

}  // namespace unbale
