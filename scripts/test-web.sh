#!/usr/bin/env bash
# Sets up and builds the browser build (when needed), then runs its test in Debian's
# chromium, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/setup-web.sh "${web_test_packages[@]}"
# The test speaks to chromium through Node.js's own WebSocket (Node.js 20 or later).
if ! node --experimental-websocket -e 'process.exit(typeof WebSocket === "function" ? 0 : 1)' 2>/dev/null; then
  echo "The browser test needs Node.js 20 or later (this is $(node --version))" >&2
  exit 1
fi
# The pictures are compared with the native painter's.
cmake --build build-web/native -j"$(nproc)" --target koldar >/dev/null
node --experimental-websocket web/tests/page_test.mjs build-web/site build-web/native/koldar
