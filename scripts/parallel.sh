# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Sourced by the fuzzing scripts: runs_in_parallel JOBS FUNCTION ARG... calls FUNCTION once
# for each ARG, at most JOBS at a time, and returns 1 when any call failed.
runs_in_parallel() {
  local jobs=$1 fn=$2 status=0 running=0 arg
  shift 2
  for arg in "$@"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || status=1
      running=$((running - 1))
    fi
    "$fn" "$arg" &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
  done
  return $status
}
