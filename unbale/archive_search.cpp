// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "unbale/archive_search.h"

#include <sys/stat.h>

namespace unbale {
namespace {

// stat follows symbolic links, so a link to a regular file passes, while a dangling link fails
// like a missing file.
bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool has_wildcard(const std::string& pattern) {
  const std::size_t last_part = pattern.rfind('/') == std::string::npos ? 0 : pattern.rfind('/') + 1;
  return pattern.find_first_of("*?", last_part) != std::string::npos;
}

int skip_non_files(const std::string& pattern, dos::FindData& found, int code) {
  if (!has_wildcard(pattern)) return code;
  while (code == dos::kOk && !regular_file(found.directory + found.name)) code = dos::find_next(found);
  return code;
}

}  // namespace

std::string slashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string archive_pattern(const std::string& name) {
  std::string pattern = slashes(name);
  const std::size_t cut = pattern.find_last_of("/:");
  // A dot in a folder is ignored: "V1.2\GAMES" becomes "V1.2/GAMES.ARC", while "GAMES." keeps its
  // bare dot.
  if (pattern.find('.', cut == std::string::npos ? 0 : cut + 1) == std::string::npos) pattern += ".ARC";
  return pattern;
}

int find_first_archive(const std::string& pattern, dos::FindData& found) {
  return skip_non_files(pattern, found, dos::find_first(pattern, dos::kReadOnly | dos::kHidden | dos::kSystem, found));
}

// The search continues from found alone; pattern only decides whether non-files are skipped, so
// pass the one the search began with.
int find_next_archive(const std::string& pattern, dos::FindData& found) {
  return skip_non_files(pattern, found, dos::find_next(found));
}

}  // namespace unbale
