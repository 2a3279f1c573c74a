#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Wall time and peak memory of the painter's render of a deep zoomed window at a large
# size: koldar --render of Left 0.6521, Up 0.1203, Right 0.95, Down -0.1165 at depth 32767
# (the parameter file as the painter saves it), 3840 x 2100 unless a size is given.
# With "table" instead of a size: the start-up window (Left -0.7, Up 1.2, Right 2.3,
# Down -1.2) at 1024, 4096 and 16384 square, depth 0 and 1000, the best of three runs each
# (or of the number given), beside the computing alone of the same render (bench_render's
# compute stage, from the same build folder, when it is there) and the program's time as
# a multiple of it.
#   bench/render_timing.sh [BUILD_FOLDER] [WxH]
#   bench/render_timing.sh [BUILD_FOLDER] table [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
size=${2:-3840x2100}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
if [ "$size" = table ]; then
  runs=${3:-3}
  # START.MDT: Left -0.7, Down -1.2, Right 2.3, Up 1.2 as 6-byte reals, then depth 1000.
  printf '\x80\x33\x33\x33\x33\xb3\x81\x9a\x99\x99\x99\x99\x82\x33\x33\x33\x33\x13\x81\x9a\x99\x99\x99\x19\xe8\x03' >START.MDT
  # The compute stage's best times in ms, one "side depth ms" line each.
  compute=
  if [ -x "$build/bench/bench_render" ]; then
    compute=$("$build/bench/bench_render" --benchmark_filter='^compute/' --benchmark_repetitions="$runs" 2>/dev/null |
      awk '/^best times/ { t = 1; next } t && $1 ~ /^[0-9]+$/ { print $1, $2, $3 }')
  fi
  printf '%6s %6s %10s %12s %10s %16s\n' side depth "best s" "file bytes" "compute s" "program/compute"
  for depth in 0 1000; do
    for side in 1024 4096 16384; do
      best=
      for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        "$build/koldar" --render START.MDT --size "${side}x$side" --depth "$depth" start.png
        t=$(( $(date +%s%N) - start ))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
      done
      c=$(awk -v s="$side" -v d="$depth" '$1 == s && $2 == d { print $3 }' <<<"$compute")
      awk -v s="$side" -v d="$depth" -v t="$best" -v b="$(stat -c %s start.png)" -v c="${c:-0}" \
        'BEGIN { printf "%6d %6d %10.3f %12d", s, d, t / 1e9, b
                 if (c > 0) printf " %10.4f %15.2fx", c / 1e3, t / 1e6 / c
                 printf "\n" }'
    done
  done
  exit 0
fi
# ZOOM.MDT: Left, Down, Right, Up as 6-byte reals, then the depth, little-endian.
printf '\x80\xb9\x8d\x06\xf0\x26\x7d\xdf\x4f\x8d\x97\xee\x80\x33\x33\x33\x33\x73\x7d\xac\xad\xd8\x5f\x76\xff\x7f' >ZOOM.MDT
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "wall %e s, peak memory %M KB, CPU %P" "$build/koldar" --render ZOOM.MDT --size "$size" zoom.png
else
  TIMEFORMAT="wall %R s, CPU %P%%"
  time "$build/koldar" --render ZOOM.MDT --size "$size" zoom.png
fi
echo "zoom.png: $(stat -c %s zoom.png) bytes"
