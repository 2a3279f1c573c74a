// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include <gtest/gtest.h>

#include "platform/dos.h"

namespace {

struct Case {
  const char* pattern;
  const char* name;
  bool match;
};

// DOS 8.3 rules: "*" fills the rest of its field, "?" matches one character or the end
// of the field, a pattern without a point matches names without an extension only.
const Case kCases[] = {
    {"*.*", "PICTURE.MGR", true},
    {"*.*", "README", true},
    {"*.*", "A.B.C", true},
    {"*", "README", true},
    {"*", "PICTURE.MGR", false},
    {"*.", "README", true},
    {"*.", "PICTURE.MGR", false},
    {"?", "A", true},
    {"?", "AB", false},
    {"?", "A.X", false},
    {"??", "A", true},  // "?" also matches the blank padding of the field
    {"A?.TXT", "A.TXT", true},
    {"A?.TXT", "AB.TXT", true},
    {"A?.TXT", "ABC.TXT", false},
    {"A?B.TXT", "AB.TXT", false},
    {"*.PAL", "blue.pal", true},
    {"*.pal", "BLUE.PAL", true},
    {"*.PAL", "BLUE.PALX", false},
    {"*.PAL", "BLUEPAL", false},
    {"*.MGR", "X.MDT", false},
    {"*.MGR", "X.KGR", false},
    {"*.MGR", "long_name_here.mgr", true},
    {"*.M*", "X.MDT", true},
    {"*.M?", "X.M", true},
    {"*.M?", "X.MDT", false},
    {"A*", "ABCDEFGH", true},
    {"A*", "BA", false},
    {"A*Z", "ABC", true},  // the rest of the field after "*" is not looked at
    {"*.*", ".hidden", true},
    {"AUTOSAVE.?GR", "autosave.zgr", true},
    {"", "A", false},
};

TEST(DosWildcard, Table) {
  for (const Case& c : kCases)
    EXPECT_EQ(dos::wildcard_match(c.pattern, c.name), c.match)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

// Upper case as DOS makes it: a to z only, for keys (bytes) and for names.
TEST(DosNames, UpperCaseLettersOnly) {
  EXPECT_EQ(dos::upper_case(uint8_t('a')), 'A');
  EXPECT_EQ(dos::upper_case(uint8_t('z')), 'Z');
  EXPECT_EQ(dos::upper_case(uint8_t('A')), 'A');
  EXPECT_EQ(dos::upper_case(uint8_t('{')), '{');
  EXPECT_EQ(dos::upper_case(uint8_t('`')), '`');
  EXPECT_EQ(dos::upper_case(uint8_t(0xE1)), 0xE1);
  EXPECT_EQ(dos::upper_case('q'), 'Q');
  EXPECT_EQ(dos::upper_case('_'), '_');
  EXPECT_EQ(dos::upper_case(char(0xE1)), char(0xE1));
}

}  // namespace
