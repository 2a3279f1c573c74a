#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# The painter's start-up and exit as whole programs, timed by hyperfine (installed when
# missing): koldar --version against /bin/true, a script that quits at once, a Draw at
# depth 1 and a Draw of the zoomed Mandelbrot window (Left 0.6521, Up 0.1203, Right 0.95,
# Down -0.1165) at depth 32767; then that deep script as a multiple of the plain loop on
# the same window (bench_draw's reference picture, one run of about 20 s).
#   bench/startup_timing.sh [BUILD_FOLDER] [OTHER_BUILD_FOLDER]
# With a second build folder every figure is timed for both programs in turn, side by side
# (for instance a build of the code before a change and one after it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
need_packages "${bench_packages[@]}"
builds=("$(cd "${1:-build}" && pwd)")
[ $# -lt 2 ] || builds+=("$(cd "$2" && pwd)")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cp "${builds[0]}/KOLDAR.SPR" .

quit=$'key F\nkey Q\nkey Y\n'
printf '%s' "$quit" >quit.txt
# The pass polls the keyboard once a row: the quit keys come after its last row.
printf 'key T\nkey T\ntype 1\nkey Enter\nkey E\nkey D\nkey G\nwait 400\n%s' "$quit" >depth1.txt
printf '%s\n' 'key T' 'key L' 'type 0.6521' 'key Enter' 'key U' 'type 0.1203' 'key Enter' \
  'key R' 'type 0.95' 'key Enter' 'key D' 'type -0.1165' 'key Enter' 'key T' 'type 32767' \
  'key Enter' 'key E' 'key D' 'key G' 'wait 400' >deep.txt
printf '%s' "$quit" >>deep.txt

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
# hyperfine -N starts each command without a shell, so that the shell's own start-up is
# not counted.
time_them() {
  local name=$1 arguments=$2 b
  shift 2
  local list=("$@")
  for b in "${builds[@]}"; do list+=("$b/koldar $arguments"); done
  echo
  hyperfine -N --warmup 5 --runs "${RUNS:-50}" --export-json "$name.json" "${list[@]}"
}
time_them version --version /bin/true
time_them quit "--script quit.txt" /bin/true
time_them depth1 "--script depth1.txt"
time_them deep "--script deep.txt"

# The plain loop on the deep script's window, then each program's deep script as a multiple
# of it (by the median).
echo
"${builds[0]}/bench/bench_draw" --benchmark_filter='^zoom/1/reference' \
  --benchmark_out=plain.json --benchmark_out_format=json >/dev/null 2>&1
number_of() { grep "\"$1\":" "$2" | sed 's/.*: *//; s/,$//'; }
plain_ms=$(number_of real_time plain.json | head -1)
medians=($(number_of median deep.json))
echo "plain loop on the deep window: $(awk -v t="$plain_ms" 'BEGIN { printf "%.0f ms", t }')"
for i in "${!builds[@]}"; do
  awk -v t="$plain_ms" -v m="${medians[$i]}" -v b="${builds[$i]}" \
    'BEGIN { printf "%s/koldar --script deep.txt: %.1f ms, %.0fx the plain loop\n", b, m * 1000, t / (m * 1000) }'
done
