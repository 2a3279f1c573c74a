// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Pictures out of the painter: the pixels of a stored picture, and the picture of a window
// computed afresh at any size, in bands of rows, with the drawing passes' grid and colours.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "formats/picture_files.h"
#include "platform/graphics.h"

namespace painter {

// The largest picture a render computes, in each direction; the grid needs 2 at least.
constexpr int kMostRenderSide = 16384;
constexpr int kLeastRenderSide = 2;

// The colours (0xRRGGBB) in which the painter shows palette entries 0 to 15 when a
// drawing pass applies this palette to a freshly started screen: all 16 entries whatever
// the size byte, a negative code keeping the entry's start-up colour, and only a code's
// six colour bits counting.
std::array<uint32_t, 16> picture_colours(const gfx::Palette& palette);

// The 640 x 350 palette entries of a stored picture, row after row, as the painter shows
// it (each strip drawn as an image block at its rows).
std::vector<uint8_t> picture_pixels(const formats::Strips& strips);

// The palette entries of a row of escape counts at depth: colour_of(count) for a point
// that escapes (0 <= count < depth), 0 for any other.
void colour_row(std::span<const int32_t> counts, int depth, std::span<uint8_t> entries);

// Receives row i (0 at the top) of a render as palette entries; false stops the render.
using RowSink = std::function<bool(int i, std::span<const uint8_t> entries)>;

// The window of the parameters at width x height points with their depth and the formula: the
// grid formed as the painter forms its 640 x 350 one (so that this size gives the drawing
// pass's pixels), entry colour_of(count) for a point that escapes and 0 for one that does
// not. The workers of the process's pool count and colour one band of rows at a time while
// the caller hands the rows of the bands before to the sink, in order. Returns false when
// the sink stopped it.
bool render_rows(const formats::Parameters& window, int formula, int width, int height,
                 const RowSink& sink);

// Receives rows first to first + rows - 1 of a render as palette entries, row after row;
// false stops the render.
using BandSink = std::function<bool(int first, int rows, std::span<const uint8_t> entries)>;

// The render of render_rows handed over in bands of rows: each band goes to the sink on
// the worker that counted and coloured it, as soon as it is done, so the bands come in any
// order and several at once. Returns false when the sink stopped it.
bool render_bands(const formats::Parameters& window, int formula, int width, int height,
                  const BandSink& sink);

// The computing of render_bands alone: the same bands counted by the same workers, the
// counts dropped (what a render costs beyond it is the colours and the sink). False for a
// size render_rows refuses.
bool count_render(const formats::Parameters& window, int formula, int width, int height);

}  // namespace painter
