// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Text in the three fonts. A text's box lies right of and below the point given; vertical
// text is the horizontal box turned a quarter turn anticlockwise, so that it reads upwards
// and still lies right of and below the point.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/font_data.h"
#include "platform/graphics.h"
#include "platform/graphics_state.h"

namespace gfx {

using namespace state;

namespace {

// Pixels per font unit at size 1 for the stroke fonts. Triplex at size 4 sets capitals
// about 18 pixels apart and 30 tall; the small font at size 5 sets digits 8 pixels apart
// and 15 tall, so that a two-digit number fits 16 pixels and a line 40.
struct StrokeScale {
  const fonts::StrokeFontData* data;
  double x, y;
};
const StrokeScale& scale_of(int f) {
  static const StrokeScale triplex{&fonts::kTriplex, 0.22, 30.0 / 21.0 / 4.0};
  static const StrokeScale simplex{&fonts::kSimplex, 0.08, 0.14};
  return f == SmallFont ? simplex : triplex;
}
// Capitals of the Hershey fonts run from -12 (top) to 9 (baseline).
constexpr int kCapTop = -12;
constexpr int kCapHeight = 21;

const fonts::StrokeGlyph* glyph_of(const fonts::StrokeFontData& d, unsigned char ch) {
  if (ch < 32 || ch > 127) ch = '?';
  return &d.glyphs[ch - 32];
}

double stroke_width(const StrokeScale& s, std::string_view text) {
  double w = 0;
  for (unsigned char ch : text) {
    const fonts::StrokeGlyph* g = glyph_of(*s.data, ch);
    w += (g->right - g->left) * s.x * size;
  }
  return w;
}

void out_bitmap(int x, int y, std::string_view text) {
  int n = size;
  int len = int(text.size()) * 8;  // dots along the text
  for (std::size_t k = 0; k < text.size(); ++k) {
    const uint8_t* glyph = fonts::kFont8x8[static_cast<unsigned char>(text[k])];
    for (int r = 0; r < 8; ++r) {
      uint8_t bits = glyph[r];
      for (int c = 0; c < 8; ++c) {
        if (!(bits & (0x80 >> c))) continue;
        int u = int(k) * 8 + c;  // along the text
        int sx, sy;
        if (direction == VertDir) {
          sx = x + r * n;
          sy = y + (len - 1 - u) * n;
        } else {
          sx = x + u * n;
          sy = y + r * n;
        }
        if (n == 1) {
          PutPixel(sx, sy, color);
        } else {
          fill_rect(sx, sy, sx + n - 1, sy + n - 1, color);
        }
      }
    }
  }
}

void out_stroke(int x, int y, std::string_view text) {
  const StrokeScale& s = scale_of(font);
  double sx = s.x * size, sy = s.y * size;
  int width = int(std::lround(stroke_width(s, text)));
  // Text coordinates (along, down) of the box to the screen.
  auto place = [&](double u, double v, int& px, int& py) {
    int iu = int(std::lround(u)), iv = int(std::lround(v));
    if (direction == VertDir) {
      px = x + iv;
      py = y + width - 1 - iu;
    } else {
      px = x + iu;
      py = y + iv;
    }
  };
  double pen = 0;
  for (unsigned char ch : text) {
    const fonts::StrokeGlyph* g = glyph_of(*s.data, ch);
    bool down = false;
    int lx = 0, ly = 0;
    for (int i = 0; i < g->count; ++i) {
      const int8_t* p = s.data->points[g->start + i];
      if (p[0] == fonts::kPenUp) {
        down = false;
        continue;
      }
      int px, py;
      place(pen + (p[0] - g->left) * sx, (p[1] - kCapTop) * sy, px, py);
      if (down) draw_line(lx, ly, px, py, CopyPut);
      lx = px;
      ly = py;
      down = true;
    }
    pen += (g->right - g->left) * sx;
  }
}

}  // namespace

void SetTextStyle(int f, int dir, int sz) {
  font = f == TriplexFont || f == SmallFont ? f : DefaultFont;
  direction = dir == VertDir ? VertDir : HorizDir;
  size = std::clamp(sz, 1, 32);
}

void OutTextXY(int x, int y, std::string_view text) {
  if (font == DefaultFont) {
    out_bitmap(x, y, text);
  } else {
    out_stroke(x, y, text);
  }
}

// The extent along the text (a column's height when vertical).
int TextWidth(std::string_view text) {
  if (font == DefaultFont) return int(text.size()) * 8 * size;
  return int(std::lround(stroke_width(scale_of(font), text)));
}

// The extent across the text: the capitals' height for the stroke fonts.
int TextHeight(std::string_view) {
  if (font == DefaultFont) return 8 * size;
  return int(std::lround(kCapHeight * scale_of(font).y * size)) + 1;
}

}  // namespace gfx
