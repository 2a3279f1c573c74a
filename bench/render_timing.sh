#!/usr/bin/env bash
# Wall time and peak memory of the painter's render of a deep zoomed window at a large
# size: koldar --render of Left 0.6521, Up 0.1203, Right 0.95, Down -0.1165 at depth 32767
# (the parameter file as the painter saves it), 3840 x 2100 unless a size is given.
#   bench/render_timing.sh [BUILD_FOLDER] [WxH]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
size=${2:-3840x2100}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# ZOOM.MDT: Left, Down, Right, Up as 6-byte reals, then the depth, little-endian.
printf '\x80\xb9\x8d\x06\xf0\x26\x7d\xdf\x4f\x8d\x97\xee\x80\x33\x33\x33\x33\x73\x7d\xac\xad\xd8\x5f\x76\xff\x7f' >ZOOM.MDT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "wall %e s, peak memory %M KB, CPU %P" "$build/koldar" --render ZOOM.MDT --size "$size" zoom.png
else
  TIMEFORMAT="wall %R s, CPU %P%%"
  time "$build/koldar" --render ZOOM.MDT --size "$size" zoom.png
fi
echo "zoom.png: $(stat -c %s zoom.png) bytes"
