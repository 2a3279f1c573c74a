// The Draw menu and its three passes.
#pragma once

namespace painter {

void draw_menu();  // D of the main menu

}  // namespace painter
