// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Autosave during a full drawing pass, and the dialog with which the main menu reports
// a failed one.
#pragma once
#include <string>

namespace painter {

void autosave();               // from the drawing passes
void autosave_error_dialog();  // from the main menu
// The dialog's code line: "ERROR #  5" (the code in three places).
std::string autosave_error_text(int code);

}  // namespace painter
