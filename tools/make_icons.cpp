// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Builds the painter's icon file KOLDAR.SPR from the text art in data/icons/:
//   make_icons <icon folder> <output file>
// or, for a desktop's menu, one icon of art as a square PNG picture with transparency:
//   make_icons --png <art file> <size> <output file>
// Each art file holds 49 rows of 48 characters after its "#" comment lines: "." is
// palette entry 0 and the hex digits 0-9, a-f are entries 0 to 15. Every icon is drawn
// with PutPixel and stored with GetImage, so that the records hold image blocks exactly
// as the graphics interface makes them: five records of 1401 bytes, zero filler behind
// each 1180-byte block.
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/picture_files.h"
#include "platform/graphics.h"

namespace {

using formats::kIconHeight;
using formats::kIconWidth;

// In the order of the icon file's records.
constexpr std::array<const char*, formats::kIconRecords> kArtFiles = {"0-setup.txt", "1-colors.txt", "2-draw.txt",
                                                  "3-files.txt", "4-show.txt"};

int entry_of(char ch) {
  if (ch == '.') return 0;
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Draws the art at the screen's top left corner; false with a message on bad art.
bool draw_art(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "make_icons: cannot open %s\n", path.c_str());
    return false;
  }
  std::string line;
  int row = 0, number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (row == kIconHeight || int(line.size()) != kIconWidth) {
      std::fprintf(stderr, "make_icons: %s:%d: the art must be %d rows of %d characters\n",
                   path.c_str(), number, kIconHeight, kIconWidth);
      return false;
    }
    for (int x = 0; x < kIconWidth; ++x) {
      int entry = entry_of(line[x]);
      if (entry < 0) {
        std::fprintf(stderr, "make_icons: %s:%d: '%c' is no palette entry\n", path.c_str(), number,
                     line[x]);
        return false;
      }
      gfx::PutPixel(x, row, entry);
    }
    ++row;
  }
  if (row != kIconHeight) {
    std::fprintf(stderr, "make_icons: %s: %d rows, %d expected\n", path.c_str(), row, kIconHeight);
    return false;
  }
  return true;
}

// The drawn icon at the screen's top left corner as a size x size RGBA picture in the
// menu palette's colours. The 48 x 49 art sits in the middle of a square of 49; entry 0
// that reaches the art's edge is the background and becomes transparent, entry 0 inside
// the art stays black. Each pixel is the mean of 8 x 8 samples, so that small sizes keep
// thin lines as softer ones.
std::vector<uint8_t> render_icon(int size) {
  std::vector<bool> background(kIconWidth * kIconHeight, false);
  std::vector<int> pending;
  auto reach = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= kIconWidth || y >= kIconHeight) return;
    const int i = y * kIconWidth + x;
    if (background[i] || gfx::GetPixel(x, y) != 0) return;
    background[i] = true;
    pending.push_back(i);
  };
  for (int x = 0; x < kIconWidth; ++x) reach(x, 0), reach(x, kIconHeight - 1);
  for (int y = 0; y < kIconHeight; ++y) reach(0, y), reach(kIconWidth - 1, y);
  while (!pending.empty()) {
    const int i = pending.back();
    pending.pop_back();
    const int x = i % kIconWidth, y = i / kIconWidth;
    reach(x - 1, y), reach(x + 1, y), reach(x, y - 1), reach(x, y + 1);
  }
  gfx::Palette palette;
  gfx::GetPalette(palette);
  constexpr int kSamples = 8;
  const double scale = double(kIconHeight) / size;
  const double left = (kIconHeight - kIconWidth) / 2.0;
  std::vector<uint8_t> rgba(std::size_t(size) * size * 4, 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int count = 0;
      unsigned sum[3] = {0, 0, 0};
      for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
          const double ax = (px + (i + 0.5) / kSamples) * scale - left;
          const double ay = (py + (j + 0.5) / kSamples) * scale;
          if (ax < 0 || ax >= kIconWidth) continue;
          const int x = int(ax), y = int(ay);
          if (background[y * kIconWidth + x]) continue;
          const uint32_t rgb = gfx::EgaToRgb(palette.colors[gfx::GetPixel(x, y)]);
          sum[0] += rgb >> 16 & 0xff, sum[1] += rgb >> 8 & 0xff, sum[2] += rgb & 0xff;
          ++count;
        }
      }
      uint8_t* out = &rgba[(std::size_t(py) * size + px) * 4];
      if (count == 0) continue;
      for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + count / 2) / count);
      out[3] = uint8_t((count * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  }
  return rgba;
}

bool write_png(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[std::size_t(y) * size * 4]);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}

int make_png(const std::string& art, const char* size_text, const std::string& out) {
  char* end = nullptr;
  const long size = std::strtol(size_text, &end, 10);
  if (*end != '\0' || size < 1 || size > 1024) {
    std::fprintf(stderr, "make_icons: the size must be 1 to 1024 pixels\n");
    return 2;
  }
  gfx::InitGraph();
  if (!draw_art(art)) return 1;
  const std::string temp = out + ".tmp";
  if (!write_png(temp, int(size), render_icon(int(size))) ||
      std::rename(temp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", out.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--png") return make_png(argv[2], argv[3], argv[4]);
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: make_icons <icon folder> <output file>\n"
                 "       make_icons --png <art file> <size> <output file>\n");
    return 2;
  }
  std::string dir = argv[1];
  formats::Icons icons{};
  gfx::InitGraph();
  for (std::size_t k = 0; k < kArtFiles.size(); ++k) {
    gfx::ClearDevice();
    if (!draw_art(dir + "/" + kArtFiles[k])) return 1;
    gfx::GetImage(0, 0, kIconWidth - 1, kIconHeight - 1, icons[k]);
  }
  // Written beside the target and renamed, so that a failed build leaves no short file.
  std::string out = argv[2];
  std::string temp = out + ".tmp";
  if (formats::write_icon_file(temp, icons) != 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "make_icons: cannot write %s\n", out.c_str());
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
