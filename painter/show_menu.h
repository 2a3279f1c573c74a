// The Show menu: the picture in memory, its colour animation, and the way to the zoom.
#pragma once

namespace painter {

void show_menu();  // S of the main menu

}  // namespace painter
