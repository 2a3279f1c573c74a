// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// slideshow: shows every picture of the current directory in the colours of every
// palette, one picture every 2.5 seconds, until a key is pressed.
#include "platform/run.h"
#include "slideshow/slideshow.h"

int main(int argc, char** argv) {
  return platform::run_program(argc, argv, "slideshow", slideshow::run);
}
