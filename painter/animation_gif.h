// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Animated GIF files of 16-colour frames, through giflib: each frame the whole picture
// with a colour table of its own (the exact colours of its 16 palette entries, nothing
// dithered), its delay, and the loop count of the whole animation. Written frame after
// frame and row after row, so that an animation of any length needs no more than a row
// in memory.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace painter {

// The format's limits: sides and delays are 16-bit words, delays in hundredths of a
// second; the loop count 0 means for ever.
constexpr int kMostGifSide = 65535;
constexpr int kMostGifDelay = 65535;

struct AnimationGif {
  // Receives the file's bytes; returns 0 or the error code of its failed write. The
  // first failure ends the file.
  using Sink = std::function<int(std::span<const uint8_t>)>;

  AnimationGif();
  AnimationGif(const AnimationGif&) = delete;
  AnimationGif& operator=(const AnimationGif&) = delete;
  ~AnimationGif();

  // Each call returns false once the file has failed; sink_error() and problem() then
  // tell why.
  bool start(Sink sink, int width, int height, int loops);
  // A frame in these colours (0xRRGGBB of entries 0 to 15), shown for delay hundredths
  // of a second; then its rows.
  bool begin_frame(const std::array<uint32_t, 16>& colours, int delay);
  // One row of width entries (0 to 15), top row first.
  bool write_row(std::span<const uint8_t> entries);
  // After the last row of the last frame: the end of the file.
  bool finish();

  int sink_error() const;       // the sink's code, 0 when the failure was giflib's own
  std::string problem() const;  // giflib's message

  struct State;
  std::unique_ptr<State> state;
};

}  // namespace painter
