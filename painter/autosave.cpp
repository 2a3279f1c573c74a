#include "painter/activities.h"

namespace painter {

void autosave() {}
void autosave_error_dialog() {}

}  // namespace painter
