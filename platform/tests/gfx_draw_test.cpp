// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Drawing, palette, pages and image blocks of the graphics interface.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/graphics.h"

using namespace gfx;

namespace {

// Pixels of the active page that are not colour 0.
int CountSet(int x1 = 0, int y1 = 0, int x2 = kWidth - 1, int y2 = kHeight - 1) {
  // Both bounds are inclusive: CountSet(10, 20, 15, 25) looks at 6 x 6 = 36 pixels.
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += GetPixel(x, y) != 0;
  return n;
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same picture on every
// run. The mask keeps the colours within 0 to 15.
void FillRandom(unsigned seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) PutPixel(x, y, int(rng() & 15));
}

// Copies the page, one byte per pixel in row order, so that later drawing leaves the snapshot
// unchanged. Pixel (x, y) is at y * kWidth + x.
std::vector<uint8_t> Page(int page) {
  const uint8_t* p = PagePixels(page);
  return {p, p + kWidth * kHeight};
}

}  // namespace

TEST(GfxImage, BlockBytesOfKnownPattern) {
  // The graphics state outlives a test, so tests that draw call InitGraph first and do not depend
  // on what ran before them.
  InitGraph();
  for (int i = 0; i < 10; ++i) PutPixel(3 + i, 5, i);
  PutPixel(3, 6, 15);
  PutPixel(12, 6, 8);
  // Ten pixels take 2 bytes in each of the four planes, so a row is 8 bytes, and two rows with the
  // 4-byte header make 20.
  ASSERT_EQ(ImageSize(3, 5, 12, 6), 20u);
  std::vector<uint8_t> block(20);
  GetImage(3, 5, 12, 6, block);
  const std::vector<uint8_t> expected = {
      9,    0, 1,    0,                                       // width - 1, height - 1
      0x00, 0xC0, 0x0F, 0x00, 0x33, 0x00, 0x55, 0x40,         // row 0: I, R, G, B planes
      0x80, 0x40, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00};        // row 1
  EXPECT_EQ(block, expected);
  // 640 pixels need 80 bytes a plane, so 320 a row, times 70 rows plus 4. A block of 48 x 49
  // pixels needs 24 x 49 + 4.
  EXPECT_EQ(ImageSize(0, 0, 639, 69), 22404u);
  EXPECT_EQ(ImageSize(0, 0, 47, 48), 1180u);
}

TEST(GfxImage, PutImageAfterGetImageGivesSamePixels) {
  // The widths lie on and around byte boundaries, where the last byte of a plane is full or partly
  // padding; 640 is a whole screen row.
  for (int w : {1, 7, 8, 9, 13, 47, 640}) {
    SCOPED_TRACE(w);
    InitGraph();
    FillRandom(unsigned(w));
    int h = 11;
    std::vector<uint8_t> block(ImageSize(0, 0, w - 1, h - 1));
    GetImage(0, 100, w - 1, 100 + h - 1, block);
    // The snapshot must be taken before ClearDevice wipes the source rows, since it supplies the
    // expected pixels.
    std::vector<uint8_t> before = Page(0);
    ClearDevice();
    PutImage(0, 200, block);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(GetPixel(x, 200 + y), before[(100 + y) * kWidth + x]) << x << "," << y;
    EXPECT_EQ(CountSet(0, 0, kWidth - 1, 199), 0);
    EXPECT_EQ(CountSet(0, 200 + h, kWidth - 1, kHeight - 1), 0);
  }
}

TEST(GfxImage, ShortSpanDrawsOnlyTheRowsItHolds) {
  InitGraph();
  SetFillStyle(9);
  Bar(0, 0, 15, 9);
  std::vector<uint8_t> block(ImageSize(0, 0, 15, 9));
  GetImage(0, 0, 15, 9, block);
  // A hostile header claiming a huge block: the exact-size copy keeps ASan watching.
  block[0] = block[1] = block[2] = block[3] = 0xFF;
  ClearDevice();
  std::vector<uint8_t> huge(block.begin(), block.end());
  PutImage(0, 0, huge);  // 65536 wide: less than one row fits, nothing drawn
  EXPECT_EQ(CountSet(), 0);

  GetImage(0, 0, 15, 9, block);  // black again; redraw the bar as the source
  Bar(0, 0, 15, 9);
  GetImage(0, 0, 15, 9, block);
  ClearDevice();
  // The span holds the header, three whole rows of 8 bytes and 5 bytes of the fourth. The
  // incomplete row must not be drawn, which leaves 3 rows of 16 pixels.
  std::vector<uint8_t> part(block.begin(), block.begin() + 4 + 3 * 8 + 5);
  PutImage(100, 100, part);
  EXPECT_EQ(CountSet(), 3 * 16);
  EXPECT_EQ(CountSet(100, 100, 115, 102), 3 * 16);
  PutImage(0, 0, std::span<const uint8_t>(block.data(), 3));  // no header: nothing
  EXPECT_EQ(CountSet(), 3 * 16);
}

TEST(GfxImage, GetImageNeverWritesBeyondTheSpan) {
  InitGraph();
  FillRandom(7);
  std::vector<uint8_t> buffer(100, 0xEE);
  // The area needs 22404 bytes but the span offers 90; the last ten bytes of the buffer are guards
  // that must keep 0xEE.
  GetImage(0, 0, 639, 69, std::span<uint8_t>(buffer.data(), 90));
  for (int i = 90; i < 100; ++i) EXPECT_EQ(buffer[i], 0xEE);
}

TEST(GfxImage, PutImageClipsToTheScreen) {
  InitGraph();
  SetFillStyle(12);
  Bar(0, 0, 19, 19);
  std::vector<uint8_t> block(ImageSize(0, 0, 19, 19));
  GetImage(0, 0, 19, 19, block);
  ClearDevice();
  // Of the 20 x 20 block, 10 columns and 5 rows fit at the bottom right corner. At (-15, -16) its
  // last 5 columns and 4 rows remain, so 50 + 20 pixels are set.
  PutImage(630, 345, block);
  PutImage(-15, -16, block);
  EXPECT_EQ(CountSet(), 10 * 5 + 5 * 4);
  EXPECT_EQ(CountSet(630, 345, 639, 349), 50);
  EXPECT_EQ(CountSet(0, 0, 4, 3), 20);
  PutImage(100000, -100000, block);
  EXPECT_EQ(CountSet(), 70);
}

TEST(GfxDraw, BarRectangleAndLineIncludeTheirBounds) {
  InitGraph();
  SetFillStyle(5);
  Bar(15, 25, 10, 20);  // corners in either order
  EXPECT_EQ(CountSet(), 36);
  EXPECT_EQ(CountSet(10, 20, 15, 25), 36);
  EXPECT_EQ(GetPixel(15, 25), 5);

  ClearDevice();
  SetColor(3);
  Rectangle(10, 20, 15, 25);
  // Four sides of 6 pixels share their corners: 4 x 6 - 4 = 20.
  EXPECT_EQ(CountSet(), 20);
  EXPECT_EQ(CountSet(11, 21, 14, 24), 0);
  EXPECT_EQ(GetPixel(10, 20), 3);
  EXPECT_EQ(GetPixel(15, 25), 3);

  ClearDevice();
  Line(0, 0, 9, 3);
  // The line is longer across than down, so it sets one pixel in each of its 10 columns.
  EXPECT_EQ(CountSet(), 10);
  EXPECT_EQ(GetPixel(0, 0), 3);
  EXPECT_EQ(GetPixel(9, 3), 3);
  Line(50, 50, 50, 50);
  EXPECT_EQ(GetPixel(50, 50), 3);
}

TEST(GfxDraw, EverythingIsClipped) {
  InitGraph();
  SetFillStyle(1);
  Bar(-10, -10, 5, 5);
  EXPECT_EQ(CountSet(), 36);
  Bar(700, 10, 800, 20);
  Bar(-50, 400, -20, 500);
  EXPECT_EQ(CountSet(), 36);
  ClearDevice();
  Line(-100, 10, 1000, 10);
  EXPECT_EQ(CountSet(), kWidth);
  Rectangle(-5, -5, 644, 354);  // entirely off the screen's edges
  EXPECT_EQ(CountSet(), kWidth);
  PutPixel(-1, 0, 15);
  PutPixel(640, 0, 15);
  PutPixel(0, 350, 15);
  EXPECT_EQ(CountSet(), kWidth);
  // Row 10 carries the line drawn above right up to both edges, so a read clamped to the nearest
  // pixel would not give 0.
  EXPECT_EQ(GetPixel(-1, 10), 0);
  EXPECT_EQ(GetPixel(640, 10), 0);

  // Extreme coordinates: no overflow, and only the visible part is visited.
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  ClearDevice();
  Line(kMin, 20, kMax, 20);
  Line(kMin, kMax, kMax, kMin);  // passes just above the top left corner
  Rectangle(kMin, kMin, kMax, kMax);
  Bar(kMin, 30, kMax, 30);
  // Only the lines at rows 20 and 30 are visible; the slanted line and the rectangle add nothing.
  EXPECT_EQ(CountSet(), 2 * kWidth);
  std::vector<uint8_t> block(ImageSize(0, 0, 7, 7), 0xFF);
  // The header is rewritten to 8 x 8 while the pixel bytes stay 0xFF, so the block is solid colour
  // 15 and would show if placed wrongly.
  block[0] = block[2] = 7;
  block[1] = block[3] = 0;
  PutImage(kMin, kMin, block);
  PutImage(kMax, 0, block);
  PutImage(0, kMax, block);
  EXPECT_EQ(CountSet(), 2 * kWidth);
  GetImage(kMin, kMin, kMax, kMax, block);  // too large for a block: nothing stored
  EXPECT_EQ(block[0], 7);
}

TEST(GfxDraw, XorLineAndRectangleDrawnTwiceRestore) {
  InitGraph();
  FillRandom(3);
  std::vector<uint8_t> before = Page(0);
  SetWriteMode(XorPut);
  SetColor(9);
  const int lines[][4] = {{0, 0, 639, 349}, {10, 300, 600, 5}, {-50, 20, 700, 33},
                          {320, -100, 300, 500}, {5, 5, 5, 5}, {100, 100, 101, 180}};
  // One line is checked after a single drawing, because a line that drew nothing would also pass
  // the test of drawing twice.
  int x = lines[1][0], y = lines[1][1];
  Line(lines[1][0], lines[1][1], lines[1][2], lines[1][3]);
  EXPECT_EQ(GetPixel(x, y), before[y * kWidth + x] ^ 9);
  Line(lines[1][0], lines[1][1], lines[1][2], lines[1][3]);
  for (auto& l : lines) {
    Line(l[0], l[1], l[2], l[3]);
    Line(l[0], l[1], l[2], l[3]);
  }
  for (auto& r : lines) {
    Rectangle(r[0], r[1], r[2], r[3]);
    Rectangle(r[0], r[1], r[2], r[3]);
  }
  EXPECT_EQ(Page(0), before);
  // A rectangle in XOR touches each outline pixel once, corners included.
  ClearDevice();
  // The top and bottom have 11 pixels each and the middle row has 2. A corner drawn twice would
  // return to 0 and lower the count.
  Rectangle(10, 10, 20, 12);
  EXPECT_EQ(CountSet(), 11 * 2 + 2);
  EXPECT_EQ(GetPixel(10, 10), 9);
}

TEST(GfxPalette, NegativeCodesKeepAndSizeLimitsEntries) {
  InitGraph();
  Palette p{};
  p.size = 4;
  // Entry 1 is negative and must keep its default. The 33s lie beyond size 4 and must be ignored
  // until the size is raised below.
  int8_t codes[16] = {10, -1, 12, 13, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33, 33};
  std::memcpy(p.colors, codes, 16);
  SetAllPalette(p);
  Palette got{};
  GetPalette(got);
  EXPECT_EQ(got.size, 16);
  const int8_t expected[16] = {10, 1, 12, 13, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(std::memcmp(got.colors, expected, 16), 0);
  p.size = 200;  // no more than 16 entries
  SetAllPalette(p);
  GetPalette(got);
  EXPECT_EQ(got.colors[1], 1);
  EXPECT_EQ(got.colors[15], 33);
  SetPalette(15, 7);
  GetPalette(got);
  EXPECT_EQ(got.colors[15], 7);
}

TEST(GfxState, InitGraphResetsEverything) {
  InitGraph();
  SetActivePage(1);
  SetVisualPage(1);
  FillRandom(1);
  SetActivePage(0);
  FillRandom(2);
  SetPalette(3, 40);
  SetColor(4);
  SetFillStyle(2);
  SetWriteMode(XorPut);
  SetTextStyle(TriplexFont, VertDir, 4);
  // Page 1 is left active on purpose, so that the checks below can tell whether InitGraph goes
  // back to page 0.
  SetActivePage(1);

  InitGraph();
  EXPECT_EQ(Page(0), std::vector<uint8_t>(kWidth * kHeight, 0));
  EXPECT_EQ(Page(1), std::vector<uint8_t>(kWidth * kHeight, 0));
  uint8_t hw[16];
  HardwarePalette(hw);
  const uint8_t def[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  EXPECT_EQ(std::memcmp(hw, def, 16), 0);
  EXPECT_EQ(VisualPage(), 0);
  EXPECT_EQ(TextWidth("AB"), 16);
  EXPECT_EQ(TextHeight("AB"), 8);
  Bar(0, 0, 0, 0);
  // Reading page 0's memory directly shows which page Bar drew on; GetPixel would follow the
  // active page.
  EXPECT_EQ(PagePixels(0)[0], 15);  // solid fill 15 on page 0, the active page
  PutPixel(5, 5, 6);
  // Over colour 6, copy mode gives 15, whereas a leftover XOR mode would give 6 ^ 15 = 9.
  Line(5, 5, 5, 5);  // copy mode, colour 15
  EXPECT_EQ(GetPixel(5, 5), 15);
}

TEST(GfxState, ChangeCountFollowsWhatIsOnView) {
  InitGraph();
  // The counter is compared only as larger or equal, never by how much it rises, so one call may
  // add more than one.
  uint64_t c = ChangeCount();
  SetActivePage(1);
  PutPixel(1, 1, 5);
  Bar(0, 0, 100, 100);
  EXPECT_EQ(ChangeCount(), c);  // the hidden page
  SetActivePage(0);
  PutPixel(1, 1, 5);
  EXPECT_GT(ChangeCount(), c);
  c = ChangeCount();
  SetVisualPage(1);
  EXPECT_GT(ChangeCount(), c);
  c = ChangeCount();
  SetPalette(2, 9);
  EXPECT_GT(ChangeCount(), c);
  c = ChangeCount();
  SetPalette(2, 9);  // set again to the same colour: still counts as drawing
  EXPECT_GT(ChangeCount(), c);
  c = ChangeCount();
  SetPalette(2, -1);  // a negative code leaves the entry alone
  GetPixel(1, 1);
  EXPECT_EQ(ChangeCount(), c);
}

TEST(GfxPalette, EgaCodesToRgb) {
  EXPECT_EQ(EgaToRgb(0), 0x000000u);
  EXPECT_EQ(EgaToRgb(63), 0xFFFFFFu);
  // Code 20 is 16 + 4: bit 2 gives red AA and bit 4 gives green 55. Bits 0 to 2 are the two-thirds
  // parts of blue, green and red, bits 3 to 5 the one-third parts.
  EXPECT_EQ(EgaToRgb(20), 0xAA5500u);  // brown: red two thirds, green one third
  EXPECT_EQ(EgaToRgb(1), 0x0000AAu);
  EXPECT_EQ(EgaToRgb(56), 0x555555u);
  EXPECT_EQ(EgaToRgb(57), 0x5555FFu);
}
