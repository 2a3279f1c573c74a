// Builds the painter's icon file KOLDAR.SPR from the text art in data/icons/:
//   make_icons <icon folder> <output file>
// Each art file holds 49 rows of 48 characters after its "#" comment lines: "." is
// palette entry 0 and the hex digits 0-9, a-f are entries 0 to 15. Every icon is drawn
// with PutPixel and stored with GetImage, so that the records hold image blocks exactly
// as the graphics interface makes them: five records of 1401 bytes, zero filler behind
// each 1180-byte block.
#include <array>
#include <cstdio>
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

int EntryOf(char ch) {
  if (ch == '.') return 0;
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Draws the art at the screen's top left corner; false with a message on bad art.
bool DrawArt(const std::string& path) {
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
      int entry = EntryOf(line[x]);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_icons <icon folder> <output file>\n");
    return 2;
  }
  std::string dir = argv[1];
  formats::Icons icons{};
  gfx::InitGraph();
  for (std::size_t k = 0; k < kArtFiles.size(); ++k) {
    gfx::ClearDevice();
    if (!DrawArt(dir + "/" + kArtFiles[k])) return 1;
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
