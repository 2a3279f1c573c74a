#!/usr/bin/env bash
# Installs the Debian packages of the browser build when they are missing (emscripten,
# and chromium for its test) and builds the page into build-web/site: the painter with
# and without worker threads, the slideshow, and the page around them.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake make python3 emscripten "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# emscripten's tools need Debian's acorn module, which a Node.js from elsewhere does not
# look for by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
for flavour in one threads; do
  threads=OFF
  [ "$flavour" = threads ] && threads=ON
  emcmake cmake -S . -B "build-web/$flavour" -DCMAKE_BUILD_TYPE=Release \
    -DKOLDAR_WEB_THREADS=$threads -DKOLDAR_WEB_SITE="$PWD/build-web/site" >/dev/null
  cmake --build "build-web/$flavour" -j"$jobs"
done
echo "The page is in build-web/site"
