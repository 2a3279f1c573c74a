// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Animated GIFs in the browser build, which has no giflib: the painter's commands that
// write them are refused there.
#include "painter/animation_gif.h"

namespace painter {

struct AnimationGif::State {};

AnimationGif::AnimationGif() : state(std::make_unique<State>()) {}
AnimationGif::~AnimationGif() = default;

bool AnimationGif::start(Sink, int, int, int) { return false; }
bool AnimationGif::begin_frame(const std::array<uint32_t, 16>&, int) { return false; }
bool AnimationGif::write_row(std::span<const uint8_t>) { return false; }
bool AnimationGif::finish() { return false; }
int AnimationGif::sink_error() const { return 0; }
std::string AnimationGif::problem() const { return "GIF files are not written in the browser"; }

}  // namespace painter
