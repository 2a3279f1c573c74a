# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Sourced by the fuzzing scripts: the targets and their settings from fuzz/targets.txt.
#   fuzz_targets ROOT         prints the names of the targets
#   fuzz_settings ROOT TARGET sets max_len, ci_runs and seeds (the target's corpus folder
#                             and its further seed folders, as absolute paths)
# ROOT is the source tree's absolute path.
fuzz_targets() {
  sed -e 's/#.*//' "$1/fuzz/targets.txt" | awk 'NF { print $1 }'
}

fuzz_settings() {
  local root=$1 target=$2 name len runs more
  seeds=("$root/fuzz/corpus/$target")
  max_len=
  while read -r name len runs more; do
    [ "$name" = "$target" ] || continue
    max_len=$len
    ci_runs=$runs
    for folder in $more; do seeds+=("$root/$folder"); done
  done < <(sed -e 's/#.*//' "$root/fuzz/targets.txt")
  if [ -z "$max_len" ]; then
    echo "$target: not in fuzz/targets.txt" >&2
    return 1
  fi
}
