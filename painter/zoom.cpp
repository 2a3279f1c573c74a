#include "painter/activities.h"

namespace painter {

void zoom() {}

}  // namespace painter
