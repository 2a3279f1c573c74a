#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#
# Checks that every file of the checkout has its copyright and licence declared (in its
# first lines, in a .license file beside it, or in .reuse/dep5), and that every licence
# named has its text in LICENSES/: `reuse lint` (Debian's reuse) must pass.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "${licence_packages[@]}"
if ! reuse lint >"${TMPDIR:-/tmp}/reuse-lint.$$" 2>&1; then
  cat "${TMPDIR:-/tmp}/reuse-lint.$$"
  rm -f "${TMPDIR:-/tmp}/reuse-lint.$$"
  echo "check-licence: reuse lint failed" >&2
  exit 1
fi
tail -n 1 "${TMPDIR:-/tmp}/reuse-lint.$$"
rm -f "${TMPDIR:-/tmp}/reuse-lint.$$"
