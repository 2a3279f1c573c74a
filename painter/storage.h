// Picture and palette storage of the painter: save and load of pictures (picture file and
// parameter file) and palettes, autosave, the two error dialogs, and the pieces of the
// Files menu's file dialog (name list, list view, name entry).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace painter {

// Save and load with the I/O error code and, on failure, the I/O error dialog. The file
// names are the base name with the current type letter (pictures) or ".PAL".
void save_picture(std::string_view base);
void load_picture(std::string_view base);
void save_palette(std::string_view base);
void load_palette(std::string_view base);

// The same operations without a dialog: they set pic.io_error and return it.
int save_picture_files(std::string_view base);
int load_picture_files(std::string_view base);
int save_palette_file(std::string_view base);
int load_palette_file(std::string_view base);

// Writes the picture file and parameter file of a base name and the current type letter
// from the strips and the window; the result code, stored nowhere.
int write_picture_pair(std::string_view base);

// The dialog texts: "I/O ERROR #103 DETECTED", "ERROR #  5" (code in three places).
std::string io_error_text(int code);
std::string autosave_error_text(int code);
void io_error_dialog(int code);

// Base names the painter can handle: 1 to 8 of A-Z, a-z, 0-9 and "_".
bool valid_base_name(std::string_view name);

// The Files menu's name list: the base names (upper case) of the files of the current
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
