#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# The developer's set-up: installs the Debian packages that the programs, the tests and the
# benchmarks need (when missing) and builds all of them in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "${build_packages[@]}" "${test_packages[@]}"
# KOLDAR_WERROR=ON (as CI sets it) makes every warning an error; a plain build keeps
# them warnings, so that a newer compiler's new warning does not stop it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="${KOLDAR_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
