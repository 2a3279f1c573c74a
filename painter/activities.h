// The painter's activities. None takes arguments or returns results: they work on the
// picture state.
#pragma once

namespace painter {

void main_menu();       // the main menu loop, until the quit flag is set; start-up is run_painter
void files_menu();      // F
void palette_editor();  // C
void setup_screen();    // T
void draw_menu();       // D
void show_menu();       // S
void zoom();            // from the Show menu
void autosave();        // from the drawing passes
void autosave_error_dialog();  // from the main menu

}  // namespace painter
