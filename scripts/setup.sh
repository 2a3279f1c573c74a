#!/usr/bin/env bash
# The developer's set-up: installs the Debian packages that the programs, the tests and the
# benchmarks need (when missing) and builds all of them in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages "${build_packages[@]}" "${test_packages[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
