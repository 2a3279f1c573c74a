// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Save and load of pictures (picture file and parameter file) and of palettes (one
// 17-byte record), and the I/O error dialog of the Files menu.
#include "painter/save_load.h"

#include <cstdio>

#include "formats/picture_files.h"
#include "painter/input.h"
#include "painter/state.h"
#include "platform/graphics.h"

namespace painter {

namespace {

formats::Parameters window_parameters() {
  return {pic.left, pic.down, pic.right, pic.up, pic.depth};
}

}  // namespace

// Shared with autosave, which writes under its own name and keeps its own code.
int write_picture_pair(std::string_view base) {
  return formats::write_picture(formats::picture_file_name(base, pic.type_letter),
                                formats::parameter_file_name(base, pic.type_letter),
                                pic.strips, window_parameters());
}

int save_picture_files(std::string_view base) {
  pic.io_error = int16_t(write_picture_pair(base));
  return pic.io_error;
}

int load_picture_files(std::string_view base) {
  formats::Parameters p = window_parameters();
  bool parameters_read = false;
  int r = formats::read_picture(formats::picture_file_name(base, pic.type_letter),
                                formats::parameter_file_name(base, pic.type_letter),
                                pic.strips, p, parameters_read);
  // The window and depth change only with a parameter record read in full; a failed
  // load never leaves them holding stale or undefined bytes.
  if (parameters_read) {
    pic.left = p.left;
    pic.down = p.down;
    pic.right = p.right;
    pic.up = p.up;
    pic.depth = p.depth;
  }
  pic.io_error = int16_t(r);
  if (r == 0) {
    pic.resize = false;
    pic.line = 0;
    pic.picture_in_memory = true;
    pic.full_picture = true;
  }
  return r;
}

void save_picture(std::string_view base) {
  if (int r = save_picture_files(base)) io_error_dialog(r);
}

void load_picture(std::string_view base) {
  if (int r = load_picture_files(base)) io_error_dialog(r);
}

int save_palette_file(std::string_view base) {
  pic.io_error = int16_t(formats::write_palette(formats::palette_file_name(base), pic.current_palette));
  return pic.io_error;
}

int load_palette_file(std::string_view base) {
  pic.io_error = int16_t(formats::read_palette(formats::palette_file_name(base), pic.current_palette));
  return pic.io_error;
}

void save_palette(std::string_view base) {
  if (int r = save_palette_file(base)) io_error_dialog(r);
}

void load_palette(std::string_view base) {
  if (int r = load_palette_file(base)) io_error_dialog(r);
}


std::string io_error_text(int code) {
  char text[40];
  std::snprintf(text, sizeof text, "I/O ERROR #%3d DETECTED", code);
  return text;
}

void io_error_dialog(int code) {
  gfx::SetFillStyle(4);
  gfx::Bar(380, 280, 580, 330);
  gfx::Rectangle(380, 280, 580, 330);
  gfx::OutTextXY(387, 290, io_error_text(code));
  gfx::Rectangle(470, 308, 488, 318);
  gfx::OutTextXY(472, 310, "Ok");
  // The pointer finds Ok two pixels right of its frame as well.
  static constexpr MenuArea ok[] = {{470, 308, 490, 318, 'O'}};
  menu_wait({.areas = ok, .accepted = "\r\x1bO"});
  gfx::SetFillStyle(8);
  gfx::Bar(380, 280, 580, 330);
}

}  // namespace painter
