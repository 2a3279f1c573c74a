#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Installs the font packages (when missing) and converts their fonts into platform/fonts/
# with tools/make_fonts.py. Building does not need this: the converted fonts are part of
# the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "${font_packages[@]}"
python3 tools/make_fonts.py "$@"
