// Console services: the keyboard buffer, the clock and the text mode. The routines keep
// the PC interface's own PascalCase names (KeyPressed, ReadKey); everything else in the
// package is snake_case.
#pragma once
#include <cstdint>

namespace crt {

// Is a key waiting (without reading it)? Also where the display shows what was drawn
// and, when nothing was drawn since the previous call, waits for the next event.
bool KeyPressed();
// One character, waiting when none is waiting. An extended key gives 0 and then its
// scan code (Up 72, Left 75, Right 77, Down 80, ...).
uint8_t ReadKey();
void Delay(unsigned milliseconds);
// Mode 3, the 80 x 25 colour text mode: leaves the graphics display.
void TextMode(int mode);

}  // namespace crt
