// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Save and load of pictures (picture file and parameter file) and palettes, and the I/O
// error dialog of the Files menu.
#pragma once
#include <string>
#include <string_view>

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

// "I/O ERROR #103 DETECTED" (the code in three places), and the dialog that shows it.
std::string io_error_text(int code);
void io_error_dialog(int code);

}  // namespace painter
