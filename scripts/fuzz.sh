#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Runs the fuzz targets, each for a given time, and tells each one's executions.
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (default 60 seconds, every target)
# FUZZ_JOBS=N runs N targets at a time (default 1). The targets are built first in
# build-fuzz (clang, AddressSanitizer, UndefinedBehaviorSanitizer). New inputs go to
# build-fuzz/corpus/<target>/; fuzz/corpus/<target>/ (and the archive fixtures, for the
# archive targets) are read as seeds. Findings (crash-*, timeout-*, leak-*, oom-*) and the
# log land in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute paths: the painter's targets work in a scratch folder as their current directory.
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
. scripts/fuzz-targets.sh
[ ${#targets[@]} -gt 0 ] || targets=($(fuzz_targets "$root"))
jobs=${FUZZ_JOBS:-1}

. scripts/packages.sh
need_packages "${build_packages[@]}" "${fuzz_packages[@]}"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKOLDAR_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_all >/dev/null

run_one() {
  local t=$1
  local work=$root/build-fuzz/corpus/$t findings=$root/build-fuzz/findings/$t
  mkdir -p "$work" "$findings"
  local seeds max_len ci_runs
  fuzz_settings "$root" "$t" || return 1
  local log=$findings/log rc=0
  "$root/build-fuzz/fuzz/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 \
    "$work" "${seeds[@]}" >"$log" 2>&1 || rc=$?
  local runs took
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "$t: ${runs:-?} executions in ${took:-$seconds} s, corpus $(ls "$work" | wc -l) inputs"
  else
    echo "$t: FAILED after ${runs:-?} executions (exit $rc); see $log"
    grep -m3 -E "ERROR|runtime error|SUMMARY" "$log" || true
  fi
  return $rc
}

. scripts/parallel.sh
status=0
runs_in_parallel "$jobs" run_one "${targets[@]}" || status=1
exit $status
