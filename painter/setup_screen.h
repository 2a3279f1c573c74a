// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The setup screen "SETUP", and its pieces that other screens and the tests use.
#pragma once
#include <cstdint>

namespace painter {

void setup_screen();  // T of the main menu

// Puts the window into order (Right at least Left, Up at least Down), bounds it to
// (-10, 10) and, while RESIZE is Yes, reshapes it: what the setup screen does before
// each redraw.
void settle_window();

// Lets the user type a number into the entry box with top left corner (x, y) until a
// valid one is entered.
double number_entry(int16_t x, int16_t y);

}  // namespace painter
