// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "fuzz/painter_support.h"

#include <unistd.h>

#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "painter/state.h"
#include "platform/graphics.h"

namespace fuzz {

void painter_start() {
  static bool started = false;
  if (started) return;
  started = true;
  if (::chdir(scratch_dir().c_str()) != 0) std::abort();
  gfx::InitGraph();
  for (auto& strip : painter::pic.strips) strip.assign(formats::kPictureRecordBytes, 0);
}

}  // namespace fuzz
