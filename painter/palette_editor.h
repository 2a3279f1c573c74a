// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The palette editor "SET COLORPALETTE".
#pragma once

namespace painter {

void palette_editor();  // C of the main menu

}  // namespace painter
