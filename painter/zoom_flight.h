// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// A flight from one window of the plane into another, as an animated GIF or as a folder
// of numbered PNG frames for video tools:
//   koldar --zoom FROM TO [--frames N] [--size WxH] [--depth N] [--palette FILE.PAL]
//          [--delay MS] [--print-windows] OUT.gif|OUT/
// Frame k is the picture that --render makes of that frame's window at the same size,
// depth and palette.
#pragma once
#include <string>

#include "formats/picture_files.h"

namespace painter {

constexpr int kLeastFlightFrames = 2;  // the two windows themselves
constexpr int kMostFlightFrames = 100000;

// The window of frame k of a flight of n frames: frame 0 is from's window and frame
// n - 1 to's. In between, width and height change by the same factor from frame to
// frame, and the centre moves so that one point of the plane keeps its place in the
// picture: each frame is the one before it enlarged about that point, which the eye
// takes for a straight flight. Each value is rounded to the 6-byte real of parameter
// files, so that a parameter file holds the frame's window exactly. The depth is to's.
formats::Parameters flight_window(const formats::Parameters& from, const formats::Parameters& to, int k, int n);

// The name of frame k in a folder of frames: "00042.png".
std::string flight_frame_name(int k);

// Runs the command; argv[1] is "--zoom". The exit status as the other commands'.
int run_zoom_command(int argc, char** argv);

}  // namespace painter
