// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// PNG files of 8-bit RGB pixels, through libpng.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace png {

// Writes width x height pixels given as R, G, B bytes row after row. Returns an empty
// string on success, else the reason of the failure.
std::string write_rgb(const std::string& path, int width, int height,
                      std::span<const uint8_t> rgb);

// Reads any PNG file as 8-bit R, G, B bytes. Returns an empty string on success. The
// programs only write pictures; the tests read back what the script display saved.
std::string read_rgb(const std::string& path, int& width, int& height,
                     std::vector<uint8_t>& rgb);

// A PNG file of 16-colour pixels (palette entries 0 to 15, 4 bits each), so that a
// picture of any size needs no more than a few bands of rows in memory. The bytes go to a
// sink, 64 KB or more at a time (less at the end), which returns 0 or the error code of
// its failed write; the first failure ends the file. The rows are compressed in bands of
// rows, each by the thread that brings its last row, or by a worker of the process's pool
// when that thread is not one of the pool's tasks (and, on a render's workers, for the
// last few bands to be completed); the file's bytes depend on the rows alone, never on
// the threads, their number, their timing or the order in which the rows came.
struct PaletteRows {
  using Sink = std::function<int(std::span<const uint8_t>)>;

  PaletteRows();
  PaletteRows(const PaletteRows&) = delete;
  PaletteRows& operator=(const PaletteRows&) = delete;
  ~PaletteRows();

  // Header and palette (colours as 0xRRGGBB). Each call returns false once the file has
  // failed; sink_error() and problem() then tell why. threads: at most so many bands on
  // the pool at once, 0 for its workers (with 1, or a few bands only, the bands are
  // compressed by the threads that bring their rows).
  bool start(Sink sink, int width, int height, const std::array<uint32_t, 16>& colours,
             int threads = 0);
  // Rows first to first + rows - 1, width entries each, top row 0. The rows may come in
  // any order and from several threads at once, each row once. The sink is called by
  // one thread at a time, with the file's bytes in order: a thread that writes rows, a
  // worker of the pool, or the one that finishes the file.
  bool write_rows(int first, int rows, std::span<const uint8_t> entries);
  // The next row, for rows that come in order from one thread.
  bool write_row(std::span<const uint8_t> entries);
  // After the last row: the end of the file.
  bool finish();

  int sink_error() const;       // the sink's code, 0 when the failure was libpng's own
  std::string problem() const;  // libpng's message

  struct State;
  std::unique_ptr<State> state;
};

}  // namespace png
