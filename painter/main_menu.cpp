// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "painter/main_menu.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "painter/autosave.h"
#include "painter/draw_menu.h"
#include "painter/files_menu.h"
#include "painter/input.h"
#include "painter/palette_editor.h"
#include "painter/screens.h"
#include "painter/setup_screen.h"
#include "painter/show_menu.h"
#include "painter/state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace painter {

PictureState pic;

namespace {

constexpr const char* kVersionLine = "KOLDAR FRACTALS VERSION " KOLDAR_VERSION;

struct Icon {
  int buffer;          // icon buffer (record of the icon file)
  int16_t x, y;        // top left corner of the image and its frame
  const char* label;
  int16_t label_x;
  uint8_t key;
};

// In the order in which the main menu tests their frames.
constexpr Icon kIcons[] = {
    {3, 172, 138, "Files", 177, 'F'}, {1, 420, 138, "Colors", 421, 'C'},
    {0, 47, 238, "seTup", 51, 'T'},   {2, 296, 238, "Draw", 304, 'D'},
    {4, 545, 238, "Show", 553, 'S'},
};

bool allocate_strips() {
  try {
    for (auto& strip : pic.strips) strip.assign(formats::kPictureRecordBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void free_strips() {
  for (auto& strip : pic.strips) {
    strip.clear();
    strip.shrink_to_fit();
  }
}

void draw_main_screen() {
  draw_menu_background();

  gfx::SetColor(14);
  gfx::SetTextStyle(gfx::TriplexFont, gfx::HorizDir, 4);
  gfx::OutTextXY(221, 20, "K O L D A R");
  gfx::Line(221, 53, 418, 53);
  gfx::Line(221, 55, 418, 55);

  gfx::SetColor(10);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::OutTextXY(212, 80, kVersionLine);

  gfx::SetColor(15);
  for (const Icon& icon : kIcons) {
    gfx::PutImage(icon.x, icon.y, pic.icons[icon.buffer]);
    gfx::Rectangle(icon.x, icon.y, icon.x + formats::kIconWidth - 1,
                   icon.y + formats::kIconHeight - 1);
    gfx::OutTextXY(icon.label_x, 190 + (icon.y - 138), icon.label);
  }

  gfx::SetFillStyle(pic.picture_in_memory ? 2 : 4);
  gfx::Bar(238, 205, 401, 215);
  gfx::SetColor(15);
  gfx::Rectangle(238, 205, 401, 215);
  gfx::OutTextXY(240, 207, pic.picture_in_memory ? "PICTURE IS IN MEMORY" : "NO PICTURE IN MEMORY");
}

uint8_t wait_for_choice() {
  static constexpr auto areas = [] {
    std::array<MenuArea, std::size(kIcons)> a{};
    for (std::size_t i = 0; i < a.size(); ++i)
      a[i] = {kIcons[i].x, kIcons[i].y, static_cast<int16_t>(kIcons[i].x + formats::kIconWidth - 1),
              static_cast<int16_t>(kIcons[i].y + formats::kIconHeight - 1), kIcons[i].key};
    return a;
  }();
  return menu_wait({.areas = areas, .accepted = "CDFST"});
}

void main_menu_pass() {
  if (!pic.picture_in_memory) pic.line = 0;
  pic.type_letter = type_letter_of(pic.formula);
  // A key left over from the activity (the one that stopped a pass) chooses nothing.
  while (crt::KeyPressed()) crt::ReadKey();
  gfx::SetPalette(5, 37);
  gfx::SetPalette(13, 37);
  if (pic.autosave_error != 0) autosave_error_dialog();
  draw_main_screen();

  switch (wait_for_choice()) {
    case 'F': files_menu(); break;
    case 'C': palette_editor(); break;
    case 'T': setup_screen(); break;
    case 'D': draw_menu(); break;
    case 'S':
      if (pic.picture_in_memory) show_menu();
      break;
  }
}

}  // namespace

void main_menu() {
  pic.quit = false;
  while (!pic.quit) main_menu_pass();
}

int run_painter() {
  pic = PictureState{};
  // The icon file of the current directory or, when there is none, the one beside the
  // program, so that the painter can be started in any folder of pictures.
  // A file that is nowhere to be found is reported with every place searched; any other
  // failure with the file that failed.
  std::vector<std::string> searched;
  if (const int error = formats::read_program_icon_file(pic.icons, &searched); error != 0) {
    std::string where = searched.back();
    if (error == dos::kFileNotFound) {
      where = searched.front();
      for (std::size_t i = 1; i < searched.size(); ++i) where += " OR " + searched[i];
    }
    std::fprintf(stderr, "KOLDAR: I/O ERROR #%d READING %s (%s)\n", error, where.c_str(),
                 formats::read_error_meaning(error));
    return error;
  }
  pic.current_palette = palette_from_text(kDefaultPaletteText);
  if (!allocate_strips()) {
    std::fprintf(stderr, "KOLDAR: NOT ENOUGH MEMORY FOR THE PICTURE BUFFERS\n");
    return dos::kInsufficientMemory;
  }
  gfx::InitGraph();
  gfx::GetPalette(pic.menu_palette);
  reset_pointer();
  pic.saved_x = 320;
  pic.saved_y = 175;

  main_menu();

  free_strips();
  crt::TextMode(3);
  return 0;
}

gfx::Palette palette_from_text(std::string_view digits) {
  gfx::Palette p{};
  p.size = 16;
  for (std::size_t i = 0; i < 16 && 2 * i + 1 < digits.size(); ++i)
    p.colors[i] = static_cast<int8_t>((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0'));
  return p;
}

char type_letter_of(int formula) {
  static constexpr char letters[] = {'M', 'K', 'G', 'Z'};
  return formula >= 1 && formula <= 4 ? letters[formula - 1] : 'M';
}

}  // namespace painter
