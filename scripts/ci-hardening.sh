#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# The hardening part of CI, after the normal build and tests:
# 1. every test once more, built with AddressSanitizer and UndefinedBehaviorSanitizer
#    (build-asan);
# 2. every fuzz target (build-fuzz, clang) over its committed corpus, then a fixed number
#    of fresh inputs from a fixed seed, so that the outcome never depends on luck.
# Runs the first part, the second or both:  scripts/ci-hardening.sh [asan|fuzz|all]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
part=${1:-all}
jobs=$(nproc)
. scripts/packages.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$part" = asan ] || [ "$part" = all ]; then
  echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
  start=$SECONDS
  need_packages "${build_packages[@]}" "${test_packages[@]}"
  cmake -S . -B build-asan -DKOLDAR_SANITIZE=ON -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${KOLDAR_WERROR:-OFF}" >/dev/null
  cmake --build build-asan -j"$jobs" >/dev/null
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
  echo "sanitizer tests: $((SECONDS - start)) s"
fi

. scripts/fuzz-targets.sh

# One target over its corpus, then its fresh runs.
fuzz_one() {
  local t=$1
  local seeds max_len ci_runs
  fuzz_settings "$root" "$t" || return 1
  local runs=$ci_runs
  local scratch findings=$root/build-fuzz/ci-findings/$t
  scratch=$(mktemp -d)  # new inputs go here, never into the committed corpus
  mkdir -p "$findings"
  local t0=$SECONDS rc=0
  "$root/build-fuzz/fuzz/$t" -seed=1 -runs="$runs" -max_len="$max_len" -timeout=60 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" "$scratch" "${seeds[@]}" \
    >"$findings/log" 2>&1 || rc=$?
  rm -rf "$scratch"
  if [ $rc -eq 0 ]; then
    echo "$t: corpus and $runs fresh runs in $((SECONDS - t0)) s"
  else
    echo "$t: FAILED; log in $findings/log"
    grep -m5 -E "ERROR|runtime error|SUMMARY|Test unit written" "$findings/log" || true
  fi
  return $rc
}

if [ "$part" = fuzz ] || [ "$part" = all ]; then
  echo "== fuzz targets over their corpora, then fixed fresh runs with -seed=1"
  start=$SECONDS
  need_packages "${build_packages[@]}" "${fuzz_packages[@]}"
  cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKOLDAR_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${KOLDAR_WERROR:-OFF}" >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_all >/dev/null
  # One target per core at a time; each run is deterministic on its own.
  . scripts/parallel.sh
  status=0
  runs_in_parallel "$jobs" fuzz_one $(fuzz_targets "$root") || status=1
  echo "fuzz targets: $((SECONDS - start)) s"
  exit $status
fi
