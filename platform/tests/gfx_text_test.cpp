// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Text in the three fonts, and the icon file built from the icon art.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics.h"

using namespace gfx;

namespace {

struct Box {
  // The box starts inside out, so the first set pixel fixes all four sides. With nothing drawn it
  // keeps x2 = -1 and a negative height, so upper limits alone would pass on an empty page.
  int x1 = kWidth, y1 = kHeight, x2 = -1, y2 = -1;
  int Height() const { return y2 - y1 + 1; }
};

Box InkBox() {
  Box b;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (GetPixel(x, y)) {
        b.x1 = std::min(b.x1, x);
        b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x);
        b.y2 = std::max(b.y2, y);
      }
  return b;
}

// Rows of the glyph as drawn at (x, y) in font 0, size 1, horizontal: "#" for set pixels.
std::vector<std::string> Rows(int x, int y, int w = 8, int h = 8) {
  std::vector<std::string> rows;
  for (int r = 0; r < h; ++r) {
    std::string s;
    for (int c = 0; c < w; ++c) s += GetPixel(x + c, y + r) ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

// Each string is one glyph row from the top, in the form Rows returns; the blank last row belongs
// to the 8 x 8 cell.
const std::vector<std::string> kA = {"..###...", ".##.##..", "##...##.", "#######.",
                                     "##...##.", "##...##.", "##...##.", "........"};
const std::vector<std::string> kCheck = {"....####", "....##..", "....##..", "....##..",
                                         "###.##..", ".##.##..", "..####..", "...###.."};

}  // namespace

TEST(GfxText, BitmapGlyphsDrawWhereExpected) {
  InitGraph();
  SetColor(14);
  OutTextXY(100, 50, "A\xfb");
  // Each glyph advances by 8 pixels, so the second one starts at x = 108.
  EXPECT_EQ(Rows(100, 50), kA);
  EXPECT_EQ(Rows(108, 50), kCheck);
  EXPECT_EQ(GetPixel(102, 50), 14);
  Box b = InkBox();
  EXPECT_GE(b.x1, 100);
  EXPECT_GE(b.y1, 50);
  EXPECT_LE(b.x2, 115);

  ClearDevice();  // size 3: every dot 3 x 3
  SetTextStyle(DefaultFont, HorizDir, 3);
  OutTextXY(10, 10, "A");
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c)
      ASSERT_EQ(GetPixel(10 + c, 10 + r) != 0, kA[r / 3][c / 3] == '#') << c << "," << r;
}

TEST(GfxText, VerticalBitmapTextReadsUpwards) {
  InitGraph();
  SetTextStyle(DefaultFont, VertDir, 1);
  // The text is 16 pixels high and "A" takes the lower half. Glyph row r becomes column 200 + r
  // and glyph column c becomes row 115 - c: the dot at row 0, column 2 lands at (200, 113).
  OutTextXY(200, 100, "A.");
  // The first character at the bottom, its top turned to the left.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      ASSERT_EQ(GetPixel(200 + r, 100 + 15 - c) != 0, kA[r][c] == '#') << r << "," << c;
  Box b = InkBox();
  EXPECT_GE(b.y1, 100);
  EXPECT_LE(b.y2, 115);
  EXPECT_GE(b.x1, 200);
  EXPECT_LE(b.x2, 207);
}

TEST(GfxText, TextLiesRightOfAndBelowThePoint) {
  for (int font : {DefaultFont, TriplexFont, SmallFont})
    for (int dir : {HorizDir, VertDir}) {
      SCOPED_TRACE(font * 10 + dir);
      InitGraph();
      // The style must be set before measuring, since TextWidth and TextHeight use the current
      // font and size.
      SetTextStyle(font, dir, font == SmallFont ? 5 : font == TriplexFont ? 4 : 1);
      const char* text = "  COLOR  ";
      OutTextXY(260, 30, text);
      Box b = InkBox();
      // TextWidth measures along the writing direction, so for vertical text the two values change
      // places in the limits below. The blanks around the word count in the width but leave no
      // ink.
      int along = TextWidth(text), across = TextHeight(text);
      EXPECT_GE(b.x1, 260);
      EXPECT_GE(b.y1, 30);
      EXPECT_LT(b.x2, 260 + (dir == VertDir ? across : along));
      EXPECT_LT(b.y2, 30 + (dir == VertDir ? along : across));
    }
}

TEST(GfxText, StrokeFontSizes) {
  InitGraph();
  SetTextStyle(TriplexFont, HorizDir, 4);
  OutTextXY(221, 20, "K O L D A R");
  Box b = InkBox();
  EXPECT_NEAR(b.Height(), 30, 2);
  EXPECT_LT(b.y2, 20 + 34);  // above the title's underline
  // The string has 16 characters, so this is the average advance, still in the triplex font at
  // size 4.
  EXPECT_NEAR(TextWidth("SET COLORPALETTE") / 16.0, 18, 1.5);
  EXPECT_LE(b.x2, 418);

  ClearDevice();  // a two-digit code fits the 16 x 21 field cleared under a swatch
  SetTextStyle(SmallFont, HorizDir, 5);
  OutTextXY(120, 160, "63");
  b = InkBox();
  EXPECT_LE(b.x2, 135);
  EXPECT_LE(b.y2, 180);
  // This lower limit also fails when nothing was drawn, which the two upper limits would let pass.
  EXPECT_GT(b.Height(), 10);
  EXPECT_LE(TextWidth("63"), 16);
  EXPECT_LT(TextHeight("COLOR Nr."), 20);
}

TEST(GfxIcons, IconFileHoldsFiveImageBlocks) {
  std::ifstream in(BUILD_DIR "/KOLDAR.SPR", std::ios::binary);
  ASSERT_TRUE(in) << "KOLDAR.SPR is built with the icon_file target";
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Five records of 1401 bytes make 7005. The check must stop the test on failure, because the
  // loop reads through raw pointers into the file's bytes.
  ASSERT_EQ(file.size(), 7005u);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const uint8_t* rec = file.data() + 1401 * k;
    // The header stores width - 1 and height - 1, low byte first, so an icon is 48 x 49 pixels.
    EXPECT_EQ(rec[0] | rec[1] << 8, 47);
    EXPECT_EQ(rec[2] | rec[3] << 8, 48);
    // The image takes 4 + 49 x 24 = 1180 bytes; the remaining 221 of the record are zero padding.
    for (int i = 1180; i < 1401; ++i) ASSERT_EQ(rec[i], 0);
    InitGraph();
    // The span covers the padding too; the header decides how many rows are drawn.
    PutImage(0, 0, std::span<const uint8_t>(rec, 1401));
    EXPECT_GT(InkBox().Height(), 30);  // something drawn, inside its frame
    EXPECT_LE(InkBox().x2, 47);
  }
}
