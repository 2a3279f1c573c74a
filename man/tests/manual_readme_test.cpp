// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The manual pages and the README say the same: the extractor's options and exit codes,
// the painter's exit statuses and those of a scripted run, item by item and in the same
// order. Both are reduced to plain text first (no roff escapes, no Markdown marks, single
// blanks).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string plain(std::string text) {
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "**", "`"}) replace_all(text, font, "");
  replace_all(text, "\\-", "-");
  replace_all(text, "\\e", "\\");
  std::string single;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!blank) single += c;
    else if (!single.empty() && single.back() != ' ') single += ' ';
  }
  if (!single.empty() && single.back() == ' ') single.pop_back();
  return single;
}

// The tagged paragraphs (.TP, a tag line, then text lines) of a section (.SH), either
// before its first subsection or, when one is named, in that subsection (.SS).
Items manual_items(const std::string& page, const std::string& section,
                   const std::string& subsection = "") {
  auto title = [](const std::string& line) {
    std::string t = plain(line.substr(3));
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
  };
  Items items;
  std::string in_section, in_subsection;
  bool want_tag = false;
  for (const std::string& line : lines_of(page)) {
    if (line.rfind(".SH", 0) == 0) {
      in_section = title(line), in_subsection.clear(), want_tag = false;
      continue;
    }
    if (line.rfind(".SS", 0) == 0) {
      in_subsection = title(line), want_tag = false;
      continue;
    }
    if (in_section != section || in_subsection != subsection) continue;
    if (line == ".TP") {
      want_tag = true;
    } else if (want_tag) {
      EXPECT_EQ(line.rfind(".B ", 0), 0u) << page << ": a tag in bold expected: " << line;
      std::string tag = line.substr(3);
      tag.erase(std::remove(tag.begin(), tag.end(), '"'), tag.end());
      items.emplace_back(plain(tag), "");
      want_tag = false;
    } else if (!items.empty() && !line.empty() && line[0] != '.') {
      items.back().second = plain(items.back().second + " " + line);
    } else if (!line.empty() && line[0] == '.' && !items.empty()) {
      break;  // the tagged list has ended
    }
  }
  return items;
}

// The rows of the README's table under the given heading row.
Items readme_table(const std::string& heading) {
  Items items;
  bool in_table = false;
  for (const std::string& line : lines_of(SOURCE_DIR "/README.md")) {
    if (line == heading) {
      in_table = true;
    } else if (in_table && line.rfind("|---", 0) == 0) {
      continue;
    } else if (in_table && line.rfind("|", 0) == 0) {
      const std::size_t middle = line.find(" | ");
      items.emplace_back(plain(line.substr(1, middle - 1)),
                         plain(line.substr(middle + 3, line.rfind('|') - middle - 3)));
    } else if (in_table) {
      break;
    }
  }
  EXPECT_FALSE(items.empty()) << "no README table under " << heading;
  return items;
}

// The README's paragraph of the extractor's exit codes: "**Exit codes:** 0 all well; 1
// ...; 130 after Ctrl-C." as (code, meaning) items.
Items readme_exit_codes() {
  std::string paragraph;
  bool in_paragraph = false;
  for (const std::string& line : lines_of(SOURCE_DIR "/README.md")) {
    if (line.rfind("**Exit codes:**", 0) == 0) in_paragraph = true;
    if (in_paragraph && line.empty()) break;
    if (in_paragraph) paragraph += " " + line;
  }
  paragraph = plain(paragraph);
  paragraph = paragraph.substr(std::string("Exit codes: ").size());
  if (!paragraph.empty() && paragraph.back() == '.') paragraph.pop_back();
  // Items are separated by "; " before a number and a blank.
  Items items;
  std::size_t start = 0;
  while (start < paragraph.size()) {
    std::size_t end = start;
    for (;;) {
      end = paragraph.find("; ", end);
      if (end == std::string::npos) break;
      std::size_t digits = end + 2;
      while (digits < paragraph.size() &&
             std::isdigit(static_cast<unsigned char>(paragraph[digits])))
        ++digits;
      if (digits > end + 2 && digits < paragraph.size() && paragraph[digits] == ' ') break;
      end += 2;
    }
    const std::string item = paragraph.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t blank = item.find(' ');
    items.emplace_back(item.substr(0, blank),
                       blank == std::string::npos ? "" : item.substr(blank + 1));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_GE(items.size(), 2u) << "no exit codes in the README";
  return items;
}

std::string listed(const Items& items) {
  std::ostringstream out;
  for (const auto& [tag, text] : items) out << "  [" << tag << "] " << text << "\n";
  return out.str();
}

TEST(ManualPages, ExtractorOptionsAsInTheReadme) {
  const Items manual = manual_items(SOURCE_DIR "/man/unbale.1", "OPTIONS");
  const Items readme = readme_table("| option | effect |");
  EXPECT_EQ(manual, readme) << "unbale.1:\n" << listed(manual) << "README:\n" << listed(readme);
}

TEST(ManualPages, ExtractorExitCodesAsInTheReadme) {
  const Items manual = manual_items(SOURCE_DIR "/man/unbale.1", "EXIT STATUS");
  const Items readme = readme_exit_codes();
  EXPECT_EQ(manual, readme) << "unbale.1:\n" << listed(manual) << "README:\n" << listed(readme);
}

// The painter's own statuses: the same ones in the same order (the README's texts give
// examples that refer to its other sections).
TEST(ManualPages, PainterExitStatusesAsInTheReadme) {
  auto tags = [](const Items& items) {
    std::vector<std::string> t;
    for (const auto& item : items) t.push_back(item.first);
    return t;
  };
  const Items manual = manual_items(SOURCE_DIR "/man/koldar.6", "EXIT STATUS");
  const Items readme = readme_table("| koldar's exit status | when |");
  EXPECT_EQ(tags(manual), tags(readme))
      << "koldar.6:\n" << listed(manual) << "README:\n" << listed(readme);
}

TEST(ManualPages, ScriptExitStatusesAsInTheReadme) {
  const Items readme = readme_table("| exit status | when |");
  for (const char* page : {"/man/koldar.6", "/man/slideshow.6"}) {
    const Items manual =
        manual_items(std::string(SOURCE_DIR) + page, "EXIT STATUS", "With --script");
    EXPECT_EQ(manual, readme) << page << ":\n" << listed(manual) << "README:\n" << listed(readme);
  }
}

}  // namespace
