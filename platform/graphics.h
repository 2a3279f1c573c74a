// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Graphics interface: a 640 x 350 screen in 16 colours with two pages and a 16-entry
// hardware palette of EGA colour codes, with the drawing operations the programs use.
// Everything is clipped to the screen. Coordinates are pixels, y downwards. The routines
// keep the PC interface's own PascalCase names (InitGraph, PutImage), and the few at the
// end, through which the displays read the screen, are named in the same style;
// everything else in the package is snake_case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace gfx {

constexpr int kWidth = 640;
constexpr int kHeight = 350;
constexpr int kPages = 2;

// The palette record: a size byte (entries in use, 16 here) and 16 signed EGA colour
// codes (0 to 63). Applied whole, an entry whose code is negative keeps its colour.
struct Palette {
  uint8_t size;
  int8_t colors[16];
};
static_assert(sizeof(Palette) == 17);

enum WriteMode { CopyPut = 0, XorPut = 1 };
enum Font { DefaultFont = 0, TriplexFont = 1, SmallFont = 2 };
enum Direction { HorizDir = 0, VertDir = 1 };

// Starts the graphics mode: clears both pages, hardware palette to the mode's default
// (0, 1, 2, 3, 4, 5, 20, 7, 56 ... 63), colour 15, solid fill in 15, font 0 size 1
// horizontal, copy mode, active and visual page 0.
void InitGraph();
void ClearDevice();  // the active page to colour 0

void GetPalette(Palette& p);             // size 16 and the hardware codes
void SetPalette(int entry, int code);    // one entry
void SetAllPalette(const Palette& p);    // entries 0 .. size-1, negative codes kept

void SetColor(int color);
void SetFillStyle(int color);  // solid fill in that colour
void SetWriteMode(int mode);   // applies to Line and Rectangle

void Bar(int x1, int y1, int x2, int y2);        // filled, bounds included, no outline
void Rectangle(int x1, int y1, int x2, int y2);  // outline, bounds included
void Line(int x1, int y1, int x2, int y2);       // both end points included
void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);  // 0 outside the screen

void SetTextStyle(int font, int direction, int size);
// Writes text in the drawing colour so that it lies right of and below (x, y), also
// when vertical (which reads upwards).
void OutTextXY(int x, int y, std::string_view text);
// The extent of a text along and across its direction in the current style: no program
// measures its texts, the tests of the text drawing hold it against what is drawn.
int TextWidth(std::string_view text);
int TextHeight(std::string_view text);

// Image blocks in the interface's layout for this mode: two little-endian words
// (width - 1, height - 1), then per row the four bit planes (intensity, red, green,
// blue), each ceil(width / 8) bytes, most significant bit leftmost.
std::size_t ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, std::span<uint8_t> block);
// Draws the block with its top left corner at (x, y), copying. A block whose header
// claims more than the span holds draws only the rows the span holds.
void PutImage(int x, int y, std::span<const uint8_t> block);

void SetActivePage(int page);
void SetVisualPage(int page);

// For the displays: the pixels of a page (palette entries, row after row), which page
// is on view, the hardware palette, and a count that grows with every change of what
// is on view (drawing on the visual page, page flips) and with every palette entry set,
// also to the colour it had.
const uint8_t* PagePixels(int page);
int VisualPage();
void HardwarePalette(uint8_t codes[16]);
uint64_t ChangeCount();

// EGA colour code to 0xRRGGBB: each primary none, one third, two thirds or full.
uint32_t EgaToRgb(int code);

}  // namespace gfx
