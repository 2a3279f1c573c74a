#include "painter/activities.h"

namespace painter {

void draw_menu() {}

}  // namespace painter
