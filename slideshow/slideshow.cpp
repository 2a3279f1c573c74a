// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "slideshow/slideshow.h"

#include <cstdio>
#include <new>

#include "formats/picture_files.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace slideshow {
namespace {

constexpr char kTypeLetters[kKinds] = {0, 'M', 'K', 'G', 'Z'};
constexpr int kOutOfMemory = dos::kInsufficientMemory;

// A pass over palettes that shows no picture draws nothing; the pause keeps such a
// pass from reading the palette files over and over as fast as the disk allows.
constexpr unsigned kEmptyPassPause = 100;

std::string pattern_of(int kind) {
  if (kind == 0) return "*.PAL";
  return std::string("*.") + kTypeLetters[kind] + "GR";
}

int fail(int code, const std::string& file) {
  crt::TextMode(3);
  std::fprintf(stderr, "SLIDESHOW: I/O ERROR #%d READING %s (%s)\n", code, file.c_str(),
               formats::read_error_meaning(code));
  return code;
}

}  // namespace

std::vector<std::string> build_name_list(int kind) {
  std::vector<std::string> names;
  dos::FindData found;
  for (int r = dos::find_first(pattern_of(kind), dos::kArchive, found);
       r == dos::kOk && names.size() < kMaxNames; r = dos::find_next(found)) {
    // The name without its extension: the loads put the extension back. (On DOS the
    // first and the last point of a name are the same one.)
    std::string::size_type point = found.name.rfind('.');
    names.push_back(found.name.substr(0, point));
  }
  return names;
}

int show(const Lists& lists, formats::Strips& buffers) {
  gfx::InitGraph();
  int page = 0;
  gfx::Palette palette{};
  for (;;) {
    bool shown = false;
    for (const std::string& palette_name : lists[0]) {
      std::string file = formats::palette_file_name(palette_name);
      if (int r = formats::read_palette_record(file, palette)) return fail(r, file);
      bool first = true;
      for (int kind = 1; kind < kKinds; ++kind) {
        for (const std::string& name : lists[kind]) {
          file = formats::picture_file_name(name, kTypeLetters[kind]);
          if (int r = formats::read_picture_records(file, buffers)) return fail(r, file);
          // Drawing goes to the page not on view; the switch then shows the whole
          // picture at once.
          page = 1 - page;
          gfx::SetActivePage(page);
          formats::put_strips(buffers);
          if (first) gfx::SetAllPalette(palette);
          first = false;
          shown = true;
          gfx::SetVisualPage(page);
          if (crt::KeyPressed()) return 0;
          crt::Delay(kShowTime);
          if (crt::KeyPressed()) return 0;
        }
      }
    }
    if (!shown) crt::Delay(kEmptyPassPause);
    if (crt::KeyPressed()) return 0;
  }
}

Lists build_name_lists() {
  Lists lists;
  for (int kind = 0; kind < kKinds; ++kind) lists[kind] = build_name_list(kind);
  return lists;
}

int run() {
  formats::Strips buffers;
  try {
    for (auto& b : buffers) b.resize(formats::kPictureRecordBytes);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "SLIDESHOW: NOT ENOUGH MEMORY FOR THE PICTURE BUFFERS\n");
    return kOutOfMemory;
  }
  Lists lists = build_name_lists();
  int status = show(lists, buffers);
  if (status == 0) crt::TextMode(3);
  return status;
}

}  // namespace slideshow
