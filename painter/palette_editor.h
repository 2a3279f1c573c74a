// The palette editor "SET COLORPALETTE".
#pragma once

namespace painter {

void palette_editor();  // C of the main menu

}  // namespace painter
