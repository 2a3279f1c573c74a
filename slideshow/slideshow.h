// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The slideshow: every stored picture in the colours of every stored palette of the
// current directory, flipping between two screen pages, until a key is pressed.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "formats/picture_files.h"

namespace slideshow {

constexpr int kKinds = 5;             // 0 palettes, 1 to 4 pictures of formulas 1 to 4
constexpr std::size_t kMaxNames = 25;  // per kind; further files are passed over
constexpr unsigned kShowTime = 2500;  // milliseconds a picture stays on view

using Lists = std::array<std::vector<std::string>, kKinds>;

// The base names of the files of one kind ("*.PAL", "*.MGR", "*.KGR", "*.GGR",
// "*.ZGR") in the order the directory search returns them, at most kMaxNames.
std::vector<std::string> build_name_list(int kind);
Lists build_name_lists();

// Starts the graphics mode and shows the pictures of the lists until a key is waiting
// (0), or until a listed file cannot be read: then back in text mode, a report on
// stderr, and its I/O error code (2 missing, 100 short). The key stays waiting.
int show(const Lists& lists, formats::Strips& buffers);

// The program: buffers, lists, show; text mode at the end.
int run();

}  // namespace slideshow
