#include "painter/activities.h"

namespace painter {

void setup_screen() {}

}  // namespace painter
