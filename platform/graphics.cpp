// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The screen: two pages of 640 x 350 palette entries, the hardware palette and the
// drawing state, with the drawing operations and image blocks. Text is in graphics_text.cpp.
#include "platform/graphics.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/graphics_state.h"

namespace gfx {

namespace state {
uint8_t pages[kPages][kWidth * kHeight];
uint8_t hardware[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
int color = 15;
int fill_color = 15;
int write_mode = CopyPut;
int font = DefaultFont;
int direction = HorizDir;
int size = 1;
int active = 0;
int visual = 0;
uint8_t* draw = pages[0];
uint64_t on_view = 1;
uint64_t changes = 0;
}  // namespace state

using namespace state;

namespace {

// The mode's palette after start: the 16 colours of the CGA set in EGA codes.
constexpr uint8_t kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

void update_on_view() {
  draw = pages[active];
  on_view = active == visual ? 1 : 0;
}

// A run of one row in copy mode, already clipped.
void fill_run(int y, int x1, int x2, uint8_t c) {
  uint8_t* row = draw + y * kWidth;
  uint8_t* first = row + x1;
  uint8_t* last = row + x2 + 1;
  if (on_view && std::any_of(first, last, [c](uint8_t p) { return p != c; })) ++changes;
  std::memset(first, c, last - first);
}

inline void plot_mode(int x, int y, int mode) {
  if (static_cast<unsigned>(x) >= unsigned(kWidth) || static_cast<unsigned>(y) >= unsigned(kHeight)) return;
  uint8_t& p = draw[y * kWidth + x];
  uint8_t c = mode == XorPut ? uint8_t(p ^ color) : uint8_t(color);
  changes += on_view & uint64_t(p != c);
  p = c;
}

// The line's pixels: one per step along the longer axis, the other coordinate rounded
// from the exact position. Only the steps that fall on the screen are visited, so a
// clipped line has the same pixels as its visible part.
void line_mode(int x1, int y1, int x2, int y2, int mode) {
  long long dx = (long long)x2 - x1, dy = (long long)y2 - y1;
  long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  bool x_major = adx >= ady;
  long long steps = x_major ? adx : ady;
  long long minor = x_major ? ady : adx;
  // Steps whose major coordinate lies on the screen.
  long long start = x_major ? x1 : y1;
  int sm = x_major ? sx : sy;
  long long limit = x_major ? kWidth : kHeight;
  long long lo = 0, hi = steps;
  if (sm > 0) {
    lo = std::max(lo, -start);
    hi = std::min(hi, limit - 1 - start);
  } else {
    lo = std::max(lo, start - (limit - 1));
    hi = std::min(hi, start);
  }
  for (long long i = lo; i <= hi; ++i) {
    long long off = steps == 0 ? 0 : (long long)((__int128(2) * i * minor + steps) / (2 * steps));
    long long x, y;
    if (x_major) {
      x = x1 + sx * i;
      y = y1 + sy * off;
    } else {
      y = y1 + sy * i;
      x = x1 + sx * off;
    }
    if (y < 0 || y >= kHeight || x < 0 || x >= kWidth) continue;
    plot_mode(int(x), int(y), mode);
  }
}

}  // namespace

namespace state {
// A filled rectangle in copy mode, clipped; used by Bar and by the 8 x 8 font.
void fill_rect(int x1, int y1, int x2, int y2, int c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kWidth - 1);
  y2 = std::min(y2, kHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  for (int y = y1; y <= y2; ++y) fill_run(y, x1, x2, uint8_t(c & 15));
}
void draw_line(int x1, int y1, int x2, int y2, int mode) { line_mode(x1, y1, x2, y2, mode); }
}  // namespace state

void InitGraph() {
  std::memset(pages, 0, sizeof pages);
  std::memcpy(hardware, kDefaultPalette, 16);
  color = 15;
  fill_color = 15;
  write_mode = CopyPut;
  font = DefaultFont;
  direction = HorizDir;
  size = 1;
  active = 0;
  visual = 0;
  update_on_view();
  ++changes;
}

void ClearDevice() {
  if (on_view && std::any_of(draw, draw + kWidth * kHeight, [](uint8_t p) { return p != 0; })) ++changes;
  std::memset(draw, 0, kWidth * kHeight);
}

void GetPalette(Palette& p) {
  p.size = 16;
  for (int i = 0; i < 16; ++i) p.colors[i] = int8_t(hardware[i]);
}

void SetPalette(int entry, int code) {
  if (entry < 0 || entry > 15 || code < 0) return;
  // Setting an entry counts even when its colour stays: the script display takes it for
  // drawing, so that a program that redraws in the colours it already shows is busy.
  ++changes;
  hardware[entry] = uint8_t(code & 63);
}

void SetAllPalette(const Palette& p) {
  int n = std::min<int>(p.size, 16);
  for (int i = 0; i < n; ++i) SetPalette(i, p.colors[i]);
}

void SetColor(int c) { color = c & 15; }
void SetFillStyle(int c) { fill_color = c & 15; }
void SetWriteMode(int mode) { write_mode = mode == XorPut ? XorPut : CopyPut; }

void Bar(int x1, int y1, int x2, int y2) { fill_rect(x1, y1, x2, y2, fill_color); }

// Each pixel of the outline is drawn once, so that an XOR rectangle drawn twice vanishes.
void Rectangle(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  line_mode(x1, y1, x2, y1, write_mode);
  if (y2 == y1) return;
  line_mode(x1, y2, x2, y2, write_mode);
  if ((long long)y2 - y1 < 2) return;
  line_mode(x1, y1 + 1, x1, y2 - 1, write_mode);
  if (x2 != x1) line_mode(x2, y1 + 1, x2, y2 - 1, write_mode);
}

void Line(int x1, int y1, int x2, int y2) { line_mode(x1, y1, x2, y2, write_mode); }

void PutPixel(int x, int y, int c) {
  if (static_cast<unsigned>(x) >= unsigned(kWidth) || static_cast<unsigned>(y) >= unsigned(kHeight)) return;
  uint8_t& p = draw[y * kWidth + x];
  uint8_t v = uint8_t(c & 15);
  changes += on_view & uint64_t(p != v);
  p = v;
}

int GetPixel(int x, int y) {
  if (static_cast<unsigned>(x) >= unsigned(kWidth) || static_cast<unsigned>(y) >= unsigned(kHeight)) return 0;
  return draw[y * kWidth + x];
}

std::size_t ImageSize(int x1, int y1, int x2, int y2) {
  long long w = (x1 > x2 ? x1 - x2 : x2 - x1) + 1LL;
  long long h = (y1 > y2 ? y1 - y2 : y2 - y1) + 1LL;
  return std::size_t(4 + h * 4 * ((w + 7) / 8));
}

// Stores as much of the block as the span holds; pixels off the screen read as 0.
void GetImage(int x1, int y1, int x2, int y2, std::span<uint8_t> block) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if ((long long)x2 - x1 >= 65536 || (long long)y2 - y1 >= 65536 || block.size() < 4) return;
  int w = x2 - x1 + 1, h = y2 - y1 + 1;
  block[0] = uint8_t((w - 1) & 0xFF);
  block[1] = uint8_t((w - 1) >> 8);
  block[2] = uint8_t((h - 1) & 0xFF);
  block[3] = uint8_t((h - 1) >> 8);
  std::size_t plane = std::size_t(w + 7) / 8;
  std::size_t row_bytes = plane * 4;
  std::size_t rows = std::min<std::size_t>(h, (block.size() - 4) / row_bytes);
  uint8_t* out = block.data() + 4;
  for (std::size_t r = 0; r < rows; ++r, out += row_bytes) {
    std::memset(out, 0, row_bytes);
    int y = y1 + int(r);
    for (int i = 0; i < w; ++i) {
      int c = GetPixel(x1 + i, y);
      if (c == 0) continue;
      uint8_t bit = uint8_t(0x80 >> (i & 7));
      std::size_t at = std::size_t(i >> 3);
      if (c & 8) out[at] |= bit;
      if (c & 4) out[plane + at] |= bit;
      if (c & 2) out[2 * plane + at] |= bit;
      if (c & 1) out[3 * plane + at] |= bit;
    }
  }
}

void PutImage(int x, int y, std::span<const uint8_t> block) {
  if (block.size() < 4) return;
  int w = (block[0] | block[1] << 8) + 1;
  int h = (block[2] | block[3] << 8) + 1;
  std::size_t plane = std::size_t(w + 7) / 8;
  std::size_t row_bytes = plane * 4;
  int rows = int(std::min<std::size_t>(h, (block.size() - 4) / row_bytes));
  // Columns of the block that land on the screen.
  int i0 = int(std::clamp(-(long long)x, 0LL, (long long)w));
  int i1 = int(std::clamp((long long)kWidth - x, 0LL, (long long)w));
  const uint8_t* in = block.data() + 4;
  for (int r = 0; r < rows; ++r, in += row_bytes) {
    long long sy = (long long)y + r;
    if (sy < 0 || sy >= kHeight || i0 >= i1) continue;
    uint8_t* row = draw + sy * kWidth;
    for (int i = i0; i < i1; ++i) {
      std::size_t at = std::size_t(i >> 3);
      int s = 7 - (i & 7);
      uint8_t c = uint8_t(((in[at] >> s) & 1) << 3 | ((in[plane + at] >> s) & 1) << 2 |
                          ((in[2 * plane + at] >> s) & 1) << 1 | ((in[3 * plane + at] >> s) & 1));
      uint8_t& p = row[x + i];
      changes += on_view & uint64_t(p != c);
      p = c;
    }
  }
}

void SetActivePage(int page) {
  active = page & 1;
  update_on_view();
}

void SetVisualPage(int page) {
  page &= 1;
  if (page != visual) ++changes;
  visual = page;
  update_on_view();
}

const uint8_t* PagePixels(int page) { return pages[page & 1]; }
int VisualPage() { return visual; }
void HardwarePalette(uint8_t codes[16]) { std::memcpy(codes, hardware, 16); }
uint64_t ChangeCount() { return changes; }

uint32_t EgaToRgb(int code) {
  auto level = [code](int two_thirds, int one_third) {
    return uint32_t(((code >> two_thirds) & 1) * 2 + ((code >> one_third) & 1)) * 0x55;
  };
  return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

}  // namespace gfx
