// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The pointer (mouse) driver, reached like interrupt 33h with the registers AX to DX.
// Functions: 0 reset, 1 show, 2 hide, 3 position and buttons (BX bit 0 left, bit 1
// right, bit 2 middle; CX, DX position in screen pixels), 4 set position (CX, DX).
// Interrupt33 keeps the PC's own PascalCase style of name; everything else in the
// package is snake_case.
#pragma once
#include <cstdint>

namespace mouse {

struct Registers {
  uint16_t ax, bx, cx, dx;
};

void Interrupt33(Registers& r);

}  // namespace mouse
