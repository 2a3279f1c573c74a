// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// unbale: extracts, tests, lists, shows and prints the members of ARC archives.
#include "unbale/state.h"

int main(int argc, char** argv) { return unbale::unbale_main(argc, argv); }
