// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Autosave during a full drawing pass, and the dialog with which the main menu reports
// a failed one.
#include <cstdio>

#include "painter/autosave.h"

#include "formats/picture_files.h"
#include "painter/input.h"
#include "painter/save_load.h"
#include "painter/state.h"
#include "platform/graphics.h"

namespace painter {

void autosave() {
  // The strips take the screen as it is, also when the picture is only partly drawn.
  formats::get_strips(pic.strips);
  pic.autosave_error = int16_t(write_picture_pair("AUTOSAVE"));
}

std::string autosave_error_text(int code) {
  char text[20];
  std::snprintf(text, sizeof text, "ERROR #%3d", code);
  return text;
}

void autosave_error_dialog() {
  gfx::ClearDevice();
  gfx::SetColor(15);
  gfx::SetTextStyle(gfx::DefaultFont, gfx::HorizDir, 1);
  gfx::SetFillStyle(4);
  gfx::Bar(100, 100, 540, 180);
  gfx::Rectangle(100, 100, 540, 180);
  gfx::OutTextXY(118, 110, "AN I/O ERROR OCCURED WHILE AUTOSAVING THE PICTURE !");
  gfx::OutTextXY(110, 130, "CHECK HARDWARE AND SAVE THE PICTURE IN THE FILE MENU.");
  gfx::OutTextXY(140, 160, autosave_error_text(pic.autosave_error));
  static constexpr MenuArea ok[] = {{480, 158, 498, 168, 'O'}};
  frame(ok[0]);
  gfx::OutTextXY(482, 160, "Ok");
  menu_wait({.areas = ok, .accepted = "\r\x1bO"});
  pic.autosave_error = 0;
}

}  // namespace painter
