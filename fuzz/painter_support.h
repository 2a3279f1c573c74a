// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's side of the fuzz targets: the scratch folder as the current directory and
// the graphics screen started once.
#pragma once

namespace fuzz {

void painter_start();

}  // namespace fuzz
