// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The zoom: a rectangle moved and sized over the picture in memory, and the window it
// makes.
#pragma once
#include "painter/formulas.h"

namespace painter {

void zoom();  // from the Show menu

// The region of the plane under the rectangle of columns x .. x + w - 1 and rows
// y .. y + h - 1 of a picture of the window old.
Window zoom_window(const Window& old, int x, int y, int w, int h);

}  // namespace painter
