/*
 * Turns a string of digits into a 16-entry palette, and a formula number into its type letter.
 */
#include "painter/main_menu.h"

namespace painter {

gfx::Palette palette_from_text(std::string_view digits) {
  gfx::Palette p{};
  p.size = 16;
  // Two digits make one entry, "07" giving 7; an odd last digit is ignored.
  for (std::size_t i = 0; i < 16 && 2 * i + 1 < digits.size(); ++i)
    p.colors[i] = static_cast<int8_t>((digits[2 * i] - 48) * 10 + (digits[2 * i + 1] - 48));
  return p;
}

char type_letter_of(int formula) {
  static constexpr char letters[] = {'M', 'K', 'G', 'Z'};
  return formula >= 1 && formula <= 4 ? letters[formula - 1] : 'M';
}

}  // namespace painter
