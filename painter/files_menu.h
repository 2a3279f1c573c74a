// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Files menu: the FILES screen, the quit question, and the file dialog with its name
// list, list view and name entry.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace painter {

void files_menu();  // F of the main menu

// Base names the painter can handle: 1 to 8 of A-Z, a-z, 0-9 and "_".
bool valid_base_name(std::string_view name);

// The file dialog's name list: the base names (upper case) of the files of the current
// directory that match "*.PAL" or "*." + type letter + "GR", the first 100 that the
// search returns, sorted byte by byte.
constexpr int kNameListSize = 100;
std::vector<std::string> build_name_list(bool palettes, char type_letter);
// Sorts by passes over neighbouring pairs until a pass swaps nothing.
void sort_names(std::vector<std::string>& names);

// The list view of the file dialog: top is the entry (from 1) in the first of the 12
// rows, row the highlighted row (0 to 11). The moves do nothing on an empty list.
constexpr int kListRows = 12;
struct ListView {
  int top = 1;
  int row = 0;
};
void list_up(ListView& v, int count);
void list_down(ListView& v, int count);
void list_page_up(ListView& v, int count);
void list_page_down(ListView& v, int count);
void list_pick(ListView& v, int count, int pointer_y);  // a press at that y in the list
int list_entry(const ListView& v);                      // top + row, from 1

// Edits the name in place in a field whose frame's top left corner is (x, y).
void name_entry(std::string& name, int x, int y);

}  // namespace painter
