// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Console services: the keyboard buffer, the clock and the text mode. The routines keep
// the PC interface's own PascalCase names (KeyPressed, ReadKey); everything else in the
// package is snake_case.
#pragma once
#include <cstdint>

namespace crt {

// Is a key waiting (without reading it)? A program that keeps asking while nothing
// happens is taken to be waiting for input: the display then shows what was drawn and
// sleeps until the next event.
bool KeyPressed();
// One character, waiting when none is waiting. An extended key gives 0 and then its
// scan code (Up 72, Left 75, Right 77, Down 80, ...).
uint8_t ReadKey();
void Delay(unsigned milliseconds);
// Mode 3, the 80 x 25 colour text mode: leaves the graphics display.
void TextMode(int mode);
// Puts what was drawn on view, at the display's pace (a frame at most every 16 ms): long
// drawing work, such as a pass's rows, calls it after each piece. (A PC's screen shows
// every pixel at once; this routine, not one of the PC's, is named in their style.)
void ShowFrame();

}  // namespace crt
