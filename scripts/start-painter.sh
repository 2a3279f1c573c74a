#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Installs the Debian packages the painter needs (when missing), builds the painter alone
# in build/ and starts it in its window, in the folder this script was called from: that is
# where its pictures and palettes are read and saved.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
root=$PWD
. scripts/packages.sh
need_packages "${build_packages[@]}"
# A build folder that a developer set up with the tests keeps them.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target koldar
cd "$here"
exec "$root/build/koldar" "$@"
