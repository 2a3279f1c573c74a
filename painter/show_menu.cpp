#include "painter/activities.h"

namespace painter {

void show_menu() {}

}  // namespace painter
