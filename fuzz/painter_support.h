// The painter's side of the fuzz targets: the scratch folder as the current directory and
// the graphics screen started once.
#pragma once

namespace fuzz {

void painter_start();

}  // namespace fuzz
