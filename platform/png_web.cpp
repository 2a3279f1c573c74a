// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// PNG files in the browser build, which has no libpng: the page saves the screen as a
// PNG from its canvas, and neither the script display's screenshots nor the painter's
// PNG commands can write one there.
#include "platform/png.h"

namespace png {

std::string write_rgb(const std::string&, int, int, std::span<const uint8_t>) {
  return "PNG files are not written in the browser";
}

std::string read_rgb(const std::string&, int&, int&, std::vector<uint8_t>&) {
  return "PNG files are not read in the browser";
}

struct PaletteRows::State {};

PaletteRows::PaletteRows() : state(std::make_unique<State>()) {}
PaletteRows::~PaletteRows() = default;

bool PaletteRows::start(Sink, int, int, const std::array<uint32_t, 16>&, int) { return false; }
bool PaletteRows::write_rows(int, int, std::span<const uint8_t>) { return false; }
bool PaletteRows::write_row(std::span<const uint8_t>) { return false; }
bool PaletteRows::finish() { return false; }
int PaletteRows::sink_error() const { return 0; }
std::string PaletteRows::problem() const { return "PNG files are not written in the browser"; }

}  // namespace png
