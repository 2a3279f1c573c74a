#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Sets up and builds the browser build (when needed), then runs its test in Debian's
# chromium, headless; first the page's server on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
scripts/setup-web.sh "${web_test_packages[@]}"
python3 web/tests/serve_test.py
# The pictures are compared with the native painter's.
cmake --build build-web/native -j"$(nproc)" --target koldar >/dev/null
node web/tests/page_test.mjs build-web/site build-web/native/koldar
