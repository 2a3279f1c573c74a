// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The Draw menu and its three passes.
#pragma once

namespace painter {

void draw_menu();  // D of the main menu

}  // namespace painter
