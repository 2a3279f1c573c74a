#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Installs the Debian packages of the browser build when they are missing (those of the
# native programs, whose icon maker it uses, and emscripten; the packages named as
# arguments too) and builds the page into build-web/site: the painter with and without
# worker threads, the slideshow, and the page around them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "${build_packages[@]}" "${web_packages[@]}" "$@"
# emscripten's tools need Debian's acorn module, which a Node.js from elsewhere does not
# look for by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
# The icon file and the page's app icons, made by the native icon maker.
# KOLDAR_WERROR=ON (as CI sets it) makes every warning an error, as in the native builds.
werror=-DCMAKE_COMPILE_WARNING_AS_ERROR="${KOLDAR_WERROR:-OFF}"
cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF "$werror" >/dev/null
cmake --build build-web/native -j"$jobs" --target icon_file desktop_icons
for flavour in one threads; do
  threads=OFF
  [ "$flavour" = threads ] && threads=ON
  emcmake cmake -S . -B "build-web/$flavour" -DCMAKE_BUILD_TYPE=Release "$werror" \
    -DKOLDAR_WEB_THREADS=$threads -DKOLDAR_WEB_SITE="$PWD/build-web/site" \
    -DKOLDAR_ICON_FILE="$PWD/build-web/native/KOLDAR.SPR" >/dev/null
  cmake --build "build-web/$flavour" -j"$jobs"
done
echo "The page is in build-web/site"
