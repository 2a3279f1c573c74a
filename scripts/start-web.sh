#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Sets up and builds the browser build (when needed), then serves the page on this
# machine only: http://127.0.0.1:PORT/ (PORT from the environment, 8000 when not set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-web.sh
exec python3 web/serve.py build-web/site "${PORT:-8000}"
