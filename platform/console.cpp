// The console services, answered by the display in use (window or script).
#include "platform/console.h"

#include "platform/display.h"

namespace crt {

bool KeyPressed() { return display::key_pressed(); }

uint8_t ReadKey() { return display::read_key(); }

void Delay(unsigned milliseconds) { display::delay(milliseconds); }

// Only mode 3 exists here; the graphics display is left whatever the number.
void TextMode(int) { display::text_mode(); }

}  // namespace crt
