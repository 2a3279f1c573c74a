// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The file dialog's name list and list view.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "painter/files_menu.h"
#include "platform/tests/support/temp_folder.h"

namespace fs = std::filesystem;
using painter::ListView;

namespace {

enum Move { Up, Down, PageUp, PageDown, Pick };

// One move on a list view. The view's top is the number of the first name shown, counted from 1,
// and row is the highlighted line, counted from 0 to 11; the highlighted entry is top + row, so
// {19, 11} is entry 30.
struct ViewCase {
  const char* what;
  int count;
  ListView before;
  Move move;
  int pointer_y;  // for Pick
  ListView after;
};

// Page down moves top by 11, so the last name shown becomes the first. This holds only while 12
// names remain from there: with 23 names top 1 becomes 12, but with 22 it stops at 22 - 11 = 11
// and the last row is highlighted. Shorter lists keep top 1 and go to row count - 1. Page up takes
// 11 off top, not below 1, and goes to row 0. Up and down scroll only from rows 0 and 11. An empty
// list keeps {1, 0}, which looks like entry 1, so emptiness has to be told from the count.
const ViewCase kViewCases[] = {
    {"page down with 23 names shows 12 to 23", 23, {1, 0}, PageDown, 0, {12, 0}},
    {"page down with 30 names", 30, {1, 5}, PageDown, 0, {12, 0}},
    {"page down near the end with 30 names", 30, {12, 0}, PageDown, 0, {19, 11}},
    {"page down with 22 names shows the last 12", 22, {1, 0}, PageDown, 0, {11, 11}},
    {"page down with 12 names", 12, {1, 3}, PageDown, 0, {1, 11}},
    {"page down with 5 names goes to the last", 5, {1, 0}, PageDown, 0, {1, 4}},
    {"page down with 1 name", 1, {1, 0}, PageDown, 0, {1, 0}},
    {"page up", 30, {19, 7}, PageUp, 0, {8, 0}},
    {"page up stops at 1", 30, {5, 7}, PageUp, 0, {1, 0}},
    {"down moves the row", 5, {1, 3}, Down, 0, {1, 4}},
    {"down stops at the last of 5", 5, {1, 4}, Down, 0, {1, 4}},
    {"down on row 11 of exactly 12 does nothing", 12, {1, 11}, Down, 0, {1, 11}},
    {"down on row 11 scrolls", 13, {1, 11}, Down, 0, {2, 11}},
    {"down at the end of the list", 13, {2, 11}, Down, 0, {2, 11}},
    {"up moves the row", 30, {4, 3}, Up, 0, {4, 2}},
    {"up on row 0 scrolls", 30, {4, 0}, Up, 0, {3, 0}},
    {"up at the top", 30, {1, 0}, Up, 0, {1, 0}},
    {"pick the first row", 30, {1, 5}, Pick, 109, {1, 0}},
    {"pick row 3", 30, {1, 0}, Pick, 140, {1, 3}},
    {"pick the bottom edge", 30, {1, 0}, Pick, 227, {1, 11}},
    {"pick below the last of 5 names selects the last", 5, {1, 0}, Pick, 200, {1, 4}},
    {"pick in an empty list selects nothing", 0, {1, 0}, Pick, 150, {1, 0}},
    {"moves do nothing on an empty list", 0, {1, 0}, PageDown, 0, {1, 0}},
    {"down on an empty list", 0, {1, 0}, Down, 0, {1, 0}},
    {"up on an empty list", 0, {1, 0}, Up, 0, {1, 0}},
};

TEST(StorageListView, Moves) {
  for (const ViewCase& c : kViewCases) {
    // The list functions change the view in place, so each case works on a copy of its table
    // entry.
    ListView v = c.before;
    switch (c.move) {
      case Up: painter::list_up(v, c.count); break;
      case Down: painter::list_down(v, c.count); break;
      case PageUp: painter::list_page_up(v, c.count); break;
      case PageDown: painter::list_page_down(v, c.count); break;
      case Pick: painter::list_pick(v, c.count, c.pointer_y); break;
    }
    EXPECT_EQ(v.top, c.after.top) << c.what;
    EXPECT_EQ(v.row, c.after.row) << c.what;
  }
}

// However the keys are pressed, the highlighted entry stays within the list.
TEST(StorageListView, EntryStaysInTheList) {
  // Counts from 1 to 40 cover lists shorter than the 12 rows, exactly as long, and several pages
  // long.
  for (int count = 1; count <= 40; ++count) {
    ListView v;
    // Seeding with the count makes the sequence repeatable, so a failure comes back on the next
    // run.
    unsigned seed = unsigned(count);
    for (int step = 0; step < 500; ++step) {
      // A linear congruential step; unsigned arithmetic wraps around by definition. The move is
      // taken from the bits above 16 because the low bits of such a generator repeat after short
      // periods.
      seed = seed * 1103515245u + 12345u;
      switch ((seed >> 16) % 5) {
        case 0: painter::list_up(v, count); break;
        case 1: painter::list_down(v, count); break;
        case 2: painter::list_page_up(v, count); break;
        case 3: painter::list_page_down(v, count); break;
        // 119 possible remainders give pointer positions 109 to 227, the first row and the bottom
        // edge in the table above.
        case 4: painter::list_pick(v, count, 109 + int((seed >> 8) % 119)); break;
      }
      ASSERT_GE(painter::list_entry(v), 1) << count;
      ASSERT_LE(painter::list_entry(v), count) << count;
      // The sum alone could be in range with a row outside the window, so the row is checked
      // separately.
      ASSERT_GE(v.row, 0);
      ASSERT_LE(v.row, 11);
    }
  }
}

// A base name has one to eight letters, digits or underscores, in either case. Nine letters fail,
// as do a dot, a wildcard and a byte outside ASCII.
TEST(StorageNames, ValidBaseNames) {
  for (const char* ok : {"A", "A_1", "abc", "ZZZZZZZZ", "12345678", "_"})
    EXPECT_TRUE(painter::valid_base_name(ok)) << ok;
  for (const char* bad : {"", "ABCDEFGHI", "A-B", "A B", "A.B", "\xC4", "*"})
    EXPECT_FALSE(painter::valid_base_name(bad)) << bad;
}

// In byte order digits come before capitals and the underscore after them, and a name comes before
// longer ones that begin with it: A, AB, ABC.
TEST(StorageNames, SortByBytes) {
  std::vector<std::string> names = {"B", "AB", "A", "_", "Z9", "1", "ABC"};
  painter::sort_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{"1", "A", "AB", "ABC", "B", "Z9", "_"}));
}

// Runs in its folder: the name list reads the current directory.
class StorageNameList : public test_support::TempFolderTest {
 protected:
  StorageNameList() : TempFolderTest("storage_list_", true) {}
  // One byte of content will do, because the list goes by names and does not look at what a file
  // holds.
  void touch(const std::string& name) { std::ofstream(name) << "x"; }
};

// Extensions match in either case but as a whole, so C.PALX is left out, and names come back in
// capitals without the extension.
TEST_F(StorageNameList, OnlyNamesThePainterCanLoad) {
  for (const char* n : {"zeta.pal", "Alpha.PAL", "B_2.PAL", "TOOLONGNAME.PAL", "A-B.PAL",
                        "X.Y.PAL", ".HIDDEN.PAL", "NOEXT", "PIC.MGR", "PIC.KGR", "C.PALX"})
    touch(n);
  // Its name would qualify, so only its being a directory keeps it out.
  fs::create_directory("DIR.PAL");
  EXPECT_EQ(painter::build_name_list(true, 'M'),
            (std::vector<std::string>{"ALPHA", "B_2", "ZETA"}));
  // For pictures the letter selects the extension. PIC is listed although it has no parameter file
  // beside it.
  EXPECT_EQ(painter::build_name_list(false, 'M'), (std::vector<std::string>{"PIC"}));
  EXPECT_EQ(painter::build_name_list(false, 'K'), (std::vector<std::string>{"PIC"}));
  EXPECT_TRUE(painter::build_name_list(false, 'Z').empty());
}

TEST_F(StorageNameList, AtMostTheFirstHundred) {
  // 120 files; the search returns them in byte order of their names, so the first 100
  // are N000 to N099.
  for (int i = 119; i >= 0; --i) {
    // Three padded digits make byte order agree with number order, and the eight characters and
    // the terminator fit in 16. Files are made from the highest number down, so creation order
    // cannot pass for sorting.
    char name[16];
    std::snprintf(name, sizeof name, "N%03d.PAL", i);
    touch(name);
  }
  std::vector<std::string> names = painter::build_name_list(true, 'M');
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names.front(), "N000");
  EXPECT_EQ(names.back(), "N099");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
