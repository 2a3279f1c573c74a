#include "painter/state.h"

namespace painter {

PictureState pic;

}  // namespace painter
