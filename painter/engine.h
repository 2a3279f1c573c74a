// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The fast engine of the drawing passes: escape counts of whole rows, vectorised across
// the columns and computed ahead of the painter by worker threads. The counts are those
// of the reference escape count bit for bit, provided the x of every column and the y of
// every row are the values the reference pass reaches (grid_columns, grid_rows).
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "painter/formulas.h"

namespace painter::engine {

// The x of columns 0 .. w-1 and the y of h rows from the grid's first row, formed by the
// same repeated additions and subtractions as a pass of the reference.
std::vector<double> grid_columns(const Grid& g, int w);
std::vector<double> grid_rows(const Grid& g, int h);

// Escape counts of one row in the calling thread. A pixel whose mask byte is 0 is not
// computed and gets -1; an empty mask computes every pixel. Returns the iterations made;
// the plain loop makes as many as the sum of the counts, the engine fewer when it finds
// points caught in an exact cycle.
long long count_row(int formula, int depth, std::span<const double> xs, double y,
                    std::span<const uint8_t> mask, std::span<int32_t> counts);

// Escape counts of several rows (counts: one entry per pixel, rows after rows) counted
// together in the calling thread, the kernel's lanes busy across the rows' ends. Returns
// the iterations made. Once *cancel is set the counts are left unfinished.
long long count_rows(int formula, int depth, std::span<const double> xs, std::span<const double> ys,
                     std::span<int32_t> counts, const std::atomic<bool>* cancel = nullptr);

// The instruction sets this processor runs the kernel in, widest first; use_kernel picks
// one of them (the widest is in use from the start). For tests and the benchmark.
std::vector<std::string> kernels();
bool use_kernel(std::string_view name);

// The worker threads of the process's pool (passes, renders and PNG files); 0 means one per
// core. Takes effect at the next pass or render.
void set_threads(int n);
int threads();

// A pass: the workers count the rows in order, ahead of the caller. mask is empty or
// holds one byte per pixel of all the rows (rows after rows).
void begin_pass(int formula, int depth, std::vector<double> xs, std::vector<double> ys,
                std::vector<uint8_t> mask = {});
// The counts of row i of the pass (0 is its first row); waits until they are ready.
std::span<const int32_t> pass_row(int i);
// Ends the pass; rows counted ahead and not asked for are dropped.
void end_pass();
// The iterations made for the rows of the current or last pass counted so far.
long long pass_iterations();

}  // namespace painter::engine
