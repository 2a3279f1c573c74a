#include "painter/activities.h"

namespace painter {

void files_menu() {}

}  // namespace painter
