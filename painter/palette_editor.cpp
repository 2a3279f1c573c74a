#include "painter/activities.h"

namespace painter {

void palette_editor() {}

}  // namespace painter
