// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The pointer driver (interrupt 33h functions 0 to 4) over the display in use. The
// driver has three buttons and reports positions in screen pixels; the pointer is shown
// while its show counter is 0, as with the DOS driver (function 1 counts up to 0,
// function 2 counts down).
#include "platform/pointer.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/graphics.h"

namespace mouse {

void Interrupt33(Registers& r) {
  display::Pointer& p = display::pointer();
  switch (r.ax) {
    case 0:  // reset: hidden, in the middle of the screen; answers "installed, 3 buttons"
      p.level = -1;
      p.x = gfx::kWidth / 2;
      p.y = gfx::kHeight / 2;
      display::pointer_moved();
      display::pointer_shown();
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case 1:
      if (p.level < 0) ++p.level;
      display::pointer_shown();
      break;
    case 2:
      --p.level;
      display::pointer_shown();
      break;
    case 3:
      display::pointer_status();
      r.bx = p.buttons;
      r.cx = static_cast<uint16_t>(p.x);
      r.dx = static_cast<uint16_t>(p.y);
      break;
    case 4:
      p.x = std::clamp(static_cast<int>(static_cast<int16_t>(r.cx)), 0, gfx::kWidth - 1);
      p.y = std::clamp(static_cast<int>(static_cast<int16_t>(r.dx)), 0, gfx::kHeight - 1);
      display::pointer_moved();
      break;
    default:
      break;
  }
}

}  // namespace mouse
