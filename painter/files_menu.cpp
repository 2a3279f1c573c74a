// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Files menu: the FILES screen with its choices, the quit question, and the file
// dialog with the name list, the list view and the name entry.
#include <algorithm>
#include <string>
#include <vector>

#include "painter/files_menu.h"

#include "painter/input.h"
#include "painter/save_load.h"
#include "painter/screens.h"
#include "painter/state.h"
#include "platform/dos.h"
#include "platform/graphics.h"

namespace painter {

namespace {

// What a press in the list area counts as: a folded key code that no key gives.
constexpr uint8_t kPick = 0xFF;

// The FILES screen's choices, in the order they are tested.
constexpr MenuArea kFilesAreas[] = {
    {129, 128, 186, 138, 'L'}, {129, 138, 186, 148, 'S'}, {129, 158, 186, 168, 'P'},
    {129, 168, 186, 178, 'A'}, {98, 198, 131, 208, 'G'},  {146, 198, 179, 208, 'E'},
    {194, 198, 227, 208, 'Q'},
};
// The boxes follow the 8-pixel characters of the line "Yes   No" drawn at x 130: N is character 6,
// at 130 + 48 = 178, and its box starts two pixels before it, at 176.
constexpr MenuArea kQuitAreas[] = {{128, 278, 154, 288, 'Y'}, {176, 278, 201, 288, 'N'}};
// The file dialog's: the scroll buttons, the name field, Cancel, Ok, the list.
constexpr MenuArea kDialogAreas[] = {
    {460, 161, 476, 174, kUp},   {460, 176, 476, 189, kDown}, {460, 146, 476, 159, '8'},
    {460, 191, 476, 204, '2'},   {498, 108, 564, 118, kEnter}, {514, 218, 564, 228, 'C'},
    {514, 168, 564, 178, 'O'},   {389, 109, 453, 227, kPick},
};

// Knows capitals only, so callers fold the character to upper case first.
bool name_character(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void draw_files_screen() {
  draw_menu_background();

  gfx::SetColor(kYellow);
  gfx::SetTextStyle(gfx::TriplexFont, gfx::HorizDir, 4);
  gfx::OutTextXY(280, 20, "FILES");
  gfx::Line(280, 54, 358, 54);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);

  gfx::SetFillStyle(kBlue);
  gfx::Bar(80, 120, 248, 220);
  gfx::SetColor(kWhite);
  gfx::Rectangle(80, 120, 248, 220);
  gfx::OutTextXY(129, 130, "Load");
  gfx::OutTextXY(129, 140, "Save");
  gfx::OutTextXY(129, 160, "Picture");
  gfx::OutTextXY(129, 170, "pAlette");
  // One string carries three choices, so its spaces must agree with kFilesAreas: Exit starts at
  // 100 + 6 * 8 = 148 and Quit at 100 + 12 * 8 = 196, each two pixels inside its area.
  gfx::OutTextXY(100, 200, "Go    Exit  Quit");

  // The frames of Load, Save, Picture and pAlette start two pixels left of their areas.
  gfx::SetColor(kLightRed);
  gfx::Rectangle(127, 128, 186, 138);
  gfx::Rectangle(127, 138, 186, 148);
  gfx::Rectangle(127, 158, 186, 168);
  gfx::Rectangle(127, 168, 186, 178);
  gfx::SetColor(kLightGreen);
  for (uint8_t key : {'G', 'E', 'Q'}) frame(area_of(kFilesAreas, key));
  gfx::SetColor(kWhite);
}

// Clears the whole strip beside the four choices, then sets one mark per pair, at the y of the
// matching text in draw_files_screen. The marks take the current drawing colour, which that
// function leaves white.
void draw_check_marks() {
  gfx::SetFillStyle(kBlue);
  gfx::Bar(194, 130, 204, 180);
  gfx::OutTextXY(194, pic.files_picture ? 160 : 170, kCheckMark);
  gfx::OutTextXY(194, pic.files_load ? 130 : 140, kCheckMark);
}

// Escape counts as No. A No leaves pic.quit as it was; a Yes sets it, which ends the loop of
// files_menu.
void quit_question() {
  gfx::SetFillStyle(kRed);
  gfx::Bar(80, 250, 248, 300);
  gfx::Rectangle(80, 250, 248, 300);
  gfx::OutTextXY(114, 260, "QUIT KOLDAR ?");
  gfx::OutTextXY(130, 280, "Yes   No");
  for (const MenuArea& a : kQuitAreas) frame(a);
  uint8_t key = menu_wait({.areas = kQuitAreas, .accepted = "YN", .escape_letter = 'N'});
  gfx::SetFillStyle(kDarkGrey);
  gfx::Bar(80, 250, 248, 300);
  if (key == 'Y') pic.quit = true;
}

void draw_dialog_box() {
  gfx::SetFillStyle(kBlue);
  gfx::Bar(380, 100, 580, 240);
  gfx::SetColor(kWhite);
  gfx::Rectangle(380, 100, 580, 240);

  gfx::SetColor(kLightGreen);
  gfx::Rectangle(460, 145, 476, 205);
  for (int y : {160, 175, 190}) gfx::Line(460, y, 476, y);
  frame(area_of(kDialogAreas, kEnter));

  gfx::SetColor(kWhite);
  auto chevron = [](int x1, int y1, int x2, int y2, int x3, int y3) {
    gfx::Line(x1, y1, x2, y2);
    gfx::Line(x2, y2, x3, y3);
  };
  // The middle point is the tip. Double chevrons mark the page buttons ('8' and '2'), single ones
  // the buttons that move by one entry.
  chevron(461, 159, 468, 146, 475, 159);
  chevron(464, 159, 468, 149, 472, 159);
  chevron(461, 174, 468, 161, 475, 174);
  chevron(461, 176, 468, 189, 475, 176);
  chevron(461, 191, 468, 204, 475, 191);
  chevron(464, 191, 468, 201, 472, 191);

  gfx::SetColor(kLightRed);
  frame(area_of(kDialogAreas, 'O'));
  frame(area_of(kDialogAreas, 'C'));
  gfx::SetColor(kWhite);
  gfx::OutTextXY(516, 170, "Ok");
  gfx::OutTextXY(516, 220, "Cancel");
}

// Repaints the insides of the name field and the list but not the field's frame, which
// draw_dialog_box drew. Rows past the last name stay blank, so a short or empty list needs no
// special case.
void draw_list(const std::vector<std::string>& names, const ListView& v,
               const std::string& name_field) {
  gfx::SetFillStyle(kBlue);
  gfx::Bar(499, 109, 563, 117);
  gfx::Bar(389, 109, 453, 227);
  gfx::SetColor(kWhite);
  gfx::Rectangle(388, 108, 454, 228);
  gfx::SetColor(kLightGreen);
  gfx::Rectangle(388, 108 + 10 * v.row, 454, 118 + 10 * v.row);
  gfx::SetColor(kWhite);
  for (int i = 0; i < kListRows; ++i) {
    std::size_t entry = std::size_t(v.top + i);  // from 1
    if (entry >= 1 && entry <= names.size()) gfx::OutTextXY(390, 110 + 10 * i, names[entry - 1]);
  }
  gfx::OutTextXY(500, 110, name_field);
}

// Runs the dialog for the choice held in pic.files_picture and pic.files_load. The name field, not
// the highlighted row, decides which file is used: moving in the list copies a name into it, and
// name_entry can change it to one that is not listed.
void file_dialog() {
  std::vector<std::string> names = build_name_list(!pic.files_picture, pic.type_letter);
  const int count = int(names.size());
  draw_dialog_box();
  ListView view;
  std::string name_field = names.empty() ? std::string() : names[0];

  // Built from key codes, so it needs its own closing 0. The letters and digits here do not clash
  // with typing a name, because name_entry reads its keys itself.
  static constexpr char accepted[] = {char(kEnter), '2', '8', 'C', 'O', char(kUp), char(kDown),
                                      char(kPick), 0};
  uint8_t key;
  // The list is drawn again only when it changed (or the name entry wrote over the
  // field), so that a button held on the list does not make it flicker.
  bool redraw = true;
  ListView drawn;
  std::string drawn_field;
  do {
    if (count == 0) view.row = 0;
    if (redraw || view.top != drawn.top || view.row != drawn.row || name_field != drawn_field) {
      draw_list(names, view, name_field);
      drawn = view;
      drawn_field = name_field;
      redraw = false;
    }
    key = menu_wait({.areas = kDialogAreas,
                     .accepted = accepted,
                     .escape_letter = 'C',
                     .extended_keys = true});
    bool moved = true;
    switch (key) {
      case kPick: list_pick(view, count, pic.saved_y); break;
      case kUp: list_up(view, count); break;
      case '2': list_page_down(view, count); break;
      case kDown: list_down(view, count); break;
      case '8': list_page_up(view, count); break;
      default: moved = false; break;
    }
    // Any list key copies the highlighted name, even when the view could move no further, so it
    // replaces a name typed before.
    if (moved && count > 0) {
      int entry = list_entry(view);
      if (entry >= 1 && entry <= count) name_field = names[std::size_t(entry - 1)];
    }
    // name_entry blanks the field when it ends, so the list must be drawn again even if the name
    // and the view are unchanged.
    if (key == kEnter) {
      name_entry(name_field, 498, 108);
      redraw = true;
    }
  } while (!(key == 'C' || (key == 'O' && !name_field.empty())));

  if (key == 'O') {
    if (pic.files_picture)
      pic.files_load ? load_picture(name_field) : save_picture(name_field);
    else
      pic.files_load ? load_palette(name_field) : save_palette(name_field);
  }
  gfx::SetFillStyle(kDarkGrey);
  gfx::Bar(380, 100, 580, 240);
}

}  // namespace

// Accepts one to eight characters, in either case since each is folded before the test. The cast
// to uint8_t keeps characters above 127 from becoming negative.
bool valid_base_name(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return name_character(dos::upper_case(uint8_t(c))); });
}

// Bubble sort: passes repeat until one makes no swap, so C B A becomes B A C, then A B C, and a
// third pass ends it. Equal names are not swapped, or the loop would never end. The order is by
// character code: digits, letters, then the underscore.
void sort_names(std::vector<std::string>& names) {
  bool swapped = names.size() > 1;
  while (swapped) {
    swapped = false;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      if (names[i + 1] < names[i]) {
        std::swap(names[i], names[i + 1]);
        swapped = true;
      }
    }
  }
}

// A type_letter of 'X' looks for "XGR" files. It must be a capital, because the extensions found
// are folded to upper case before the comparison. The search stops at kNameListSize names, before
// sorting, so a fuller directory yields the names found first, not the first in the alphabet.
std::vector<std::string> build_name_list(bool palettes, char type_letter) {
  const std::string extension = palettes ? std::string("PAL") : std::string(1, type_letter) + "GR";
  std::vector<std::string> names;
  dos::FindData found;
  for (int r = dos::find_first("*." + extension, dos::kArchive, found);
       r == 0 && int(names.size()) < kNameListSize; r = dos::find_next(found)) {
    // Only names the painter could type and load again: a valid base name, one point,
    // the extension.
    std::size_t dot = found.name.find('.');
    if (dot == std::string::npos) continue;
    std::string base = found.name.substr(0, dot), rest = found.name.substr(dot + 1);
    for (char& c : rest) c = dos::upper_case(c);
    // The split is at the first point, so "A.B.PAL" leaves "B.PAL" as its extension and is
    // dropped.
    if (!valid_base_name(base) || rest != extension) continue;
    for (char& c : base) c = dos::upper_case(c);
    names.push_back(base);
  }
  sort_names(names);
  return names;
}

// The highlight climbs to the first row before the list itself scrolls; at entry 1 nothing
// changes.
void list_up(ListView& v, int count) {
  if (count <= 0) return;
  if (v.row > 0)
    --v.row;
  else if (v.top > 1)
    --v.top;
}

// The highlight goes down first, stopping at the last name of a short list; from the bottom row
// the list scrolls. The largest top is count - (kListRows - 1), which puts the last name on the
// bottom row.
void list_down(ListView& v, int count) {
  if (count <= 0) return;
  if (v.row < kListRows - 1 && v.row < count - 1)
    ++v.row;
  else if (v.row == kListRows - 1 && v.top < count - (kListRows - 1))
    ++v.top;
}

// Moves by one row less than a page, so the name on the bottom row reappears at the top. With 12
// rows and 30 names, top goes from 1 to 12; the next step gives 23, past the limit of 19, so top
// becomes 19 and row 11, which is entry 30.
void list_page_down(ListView& v, int count) {
  if (count <= 0) return;
  v.row = 0;
  v.top += kListRows - 1;
  if (v.top > count - (kListRows - 1)) {
    v.top = count - (kListRows - 1);
    v.row = kListRows - 1;
  }
  // Reached when the names do not fill the list: the limit above is then below 1, so the view
  // returns to the top with the last name highlighted.
  if (v.top < 1) {
    v.top = 1;
    v.row = count - 1;
  }
}

void list_page_up(ListView& v, int count) {
  if (count <= 0) return;
  v.row = 0;
  v.top = std::max(1, v.top - (kListRows - 1));
}

// Heights 107 to 116 give row 0, 117 to 126 row 1; the clamp holds presses at the lower edge on
// the last row. A press below a short list's last name picks that name.
void list_pick(ListView& v, int count, int pointer_y) {
  if (count <= 0) {
    v.row = 0;
    return;
  }
  int row = std::clamp((pointer_y - 107) / 10, 0, kListRows - 1);
  v.row = row < count ? row : count - 1;
}

// Entries count from 1, so callers subtract 1 to index the names and must check the range when the
// list may be empty.
int list_entry(const ListView& v) { return v.top + v.row; }

// Edits the name in place, starting from what it already holds: new characters are appended, and a
// ninth is ignored. Enter is the way out and is refused while the name is empty, so the caller
// gets at least one character back. x and y are the corner of the field's frame.
void name_entry(std::string& name, int x, int y) {
  gfx::OutTextXY(x - 10, y + 2, ">");
  gfx::OutTextXY(x + 2, y + 2, name);
  for (;;) {
    uint8_t key = dos::upper_case(read_extended_key());
    int n = int(name.size());
    if (name_character(key)) {
      if (n < 8) {
        name.push_back(char(key));
        gfx::OutTextXY(x + 2 + 8 * n, y + 2, name.substr(std::size_t(n)));
      }
    } else if (key == kBackspace) {
      if (n > 0) {
        gfx::SetFillStyle(kBlue);
        gfx::Bar(x + 2 + 8 * (n - 1), y + 2, x + 1 + 8 * n, y + 9);
        name.pop_back();
      }
    } else if (key == kEnter && n > 0) {
      break;
    }
  }
  gfx::SetFillStyle(kBlue);
  gfx::Bar(x + 1, y + 1, x + 64, y + 9);
  gfx::Bar(x - 10, y + 2, x - 3, y + 9);
}

// Each round settles the choices, updates the marks if needed and then waits for a key. It returns
// on Exit or once pic.quit is set; Go comes back here after the dialog closes.
void files_menu() {
  draw_files_screen();
  uint8_t key;
  int drawn_marks = -1;  // the choices the check marks show
  do {
    // Without a full picture there is nothing to save as one, so choosing Picture while Save is
    // marked switches to Load. It must come before the marks are compared, so that they show the
    // corrected choice.
    if (!pic.full_picture && pic.files_picture) pic.files_load = true;
    // Packs both choices into 0 to 3, for example 2 for Picture with Save; the initial -1 matches
    // none of them and forces the first drawing.
    if (int marks = pic.files_picture * 2 + pic.files_load; marks != drawn_marks) {
      draw_check_marks();
      drawn_marks = marks;
    }
    key = menu_wait({.areas = kFilesAreas, .accepted = "AEGLPQS", .escape_letter = 'E'});
    switch (key) {
      case 'P': pic.files_picture = true; break;
      case 'A': pic.files_picture = false; break;
      case 'L': pic.files_load = true; break;
      case 'S':
        if (!pic.files_picture || pic.full_picture) pic.files_load = false;
        break;
      case 'Q': quit_question(); break;
      case 'G': file_dialog(); break;
    }
  } while (key != 'E' && !pic.quit);
}

}  // namespace painter
