#include "painter/screens.h"

#include "painter/state.h"

namespace painter {

void take_palette_size() {
  gfx::Palette hardware{};
  gfx::GetPalette(hardware);
  pic.current_palette.size = hardware.size;
}

void read_current_palette(const gfx::Palette& set) {
  gfx::GetPalette(pic.current_palette);
  for (int i = 1; i < 16; ++i)
    if (set.colors[i] < 0 || set.colors[i] > 63) pic.current_palette.colors[i] = set.colors[i];
}

}  // namespace painter
