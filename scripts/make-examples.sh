#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#
# Makes the example parameter files and palettes of docs/ with the painter itself, driven
# through its script mode in an empty folder: for each of the formulas Karven, Gavrine
# and Zumo a window set on the setup screen, drawn and saved (the .xDT file is kept, the
# picture dropped), and two palettes set in the palette editor and saved. The files are
# part of the sources and installed in share/doc/koldar/examples/ beside SEAHORSE.MDT;
# run this only to make them anew:  scripts/make-examples.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath "${1:-build}")
[ -x "$build/koldar" ] && [ -f "$build/KOLDAR.SPR" ] || {
  echo "make-examples: no $build/koldar and KOLDAR.SPR: build first" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The file dialog's name field starts with the first name listed: 8 Backspaces empty it.
save_as() {  # what (p picture, a palette), name
  printf 'key f\nkey %s\nkey s\nkey g\nkey Enter\n' "$1"
  printf 'key Backspace\n%.0s' 1 2 3 4 5 6 7 8
  printf 'type %s\nkey Enter\nkey o\nkey e\n' "$2"
}
quit='key f
key q
key y'

window() {  # name, formula key, Left, Up, Right, Down, depth
  {
    printf 'key t\nkey %s\nkey n\n' "$2"
    printf 'key l\ntype %s\nkey Enter\nkey u\ntype %s\nkey Enter\n' "$3" "$4"
    printf 'key r\ntype %s\nkey Enter\nkey d\ntype %s\nkey Enter\n' "$5" "$6"
    printf 'key t\ntype %s\nkey Enter\nkey e\nkey d\nkey g\n' "$7"
    save_as p "$1"
    echo "$quit"
  } >script.txt
  "$build/koldar" --script script.txt
}

# The painter's start-up palette, entries 0 to 15, as EGA colour codes.
start_palette=(0 49 17 33 1 9 41 57 25 11 59 31 43 15 13 29)
# The level of one primary in an EGA colour code: its 2/3 bit and its 1/3 bit give
# N 0, L 1, H 2, B 3, the order in which the editor's R, G and B keys step through them.
level() {  # code, 2/3 bit, 1/3 bit
  echo $(( ($1 & $2 ? 2 : 0) + ($1 & $3 ? 1 : 0) ))
}
palette() {  # name, then entries 1 to 15 as "R G B" levels
  local name=$1 entry=1 code key want have primaries=(r g b)
  shift
  {
    echo "key c"
    for levels in "$@"; do
      code=${start_palette[entry]}
      read -r -a want <<<"$levels"
      have=("$(level "$code" 4 32)" "$(level "$code" 2 16)" "$(level "$code" 1 8)")
      for key in 0 1 2; do
        for ((i = (want[key] - have[key] + 4) % 4; i > 0; i--)); do
          echo "key ${primaries[key]}"
        done
      done
      echo "key Right"
      entry=$((entry + 1))
    done
    echo "key e"
    save_as a "$name"
    echo "$quit"
  } >script.txt
  "$build/koldar" --script script.txt
}

cp "$build/KOLDAR.SPR" .
window KARVEN k -1.3 1.1 1.45 -1.1 50
window GAVRINE g -1.25 1.1 1.5 -1.1 60
window ZUMO z -1.55 1.15 1.35 -1.15 60
# Warm colours from dark red through yellow to white and back; cool ones through blue
# and cyan, each a cycle, as the colours of the escape counts repeat every 15.
palette FIRE "1 0 0" "2 0 0" "3 0 0" "3 1 0" "3 2 0" "3 3 0" "3 3 1" "3 3 2" "3 3 3" \
  "3 3 2" "3 3 0" "3 2 0" "3 1 0" "2 0 0" "1 0 0"
palette SEA "0 0 1" "0 0 2" "0 0 3" "0 1 3" "0 2 3" "0 3 3" "1 3 3" "2 3 3" "3 3 3" \
  "2 3 3" "1 3 3" "0 3 3" "0 2 3" "0 1 3" "0 0 2"
cp KARVEN.KDT GAVRINE.GDT ZUMO.ZDT FIRE.PAL SEA.PAL "$root/docs/"
ls -l "$root"/docs/{KARVEN.KDT,GAVRINE.GDT,ZUMO.ZDT,FIRE.PAL,SEA.PAL}

# The screenshots of the desktop metadata: the Gavrine picture drawn in the FIRE palette
# (loaded first: the file dialog starts with FIRE.PAL, the first name listed), the main
# menu with the picture in memory, the picture itself and the setup screen.
{
  printf 'key f\nkey a\nkey l\nkey g\nkey o\nkey e\n'
  printf 'key t\nkey g\nkey n\n'
  printf 'key l\ntype -1.25\nkey Enter\nkey u\ntype 1.1\nkey Enter\n'
  printf 'key r\ntype 1.5\nkey Enter\nkey d\ntype -1.1\nkey Enter\n'
  printf 'key t\ntype 60\nkey Enter\nkey e\nkey d\nkey g\n'
  printf 'screenshot main-menu.png\nkey s\nkey s\nscreenshot picture.png\nkey x\nkey e\n'
  printf 'key t\nscreenshot setup.png\nkey e\n'
  echo "$quit"
} >script.txt
"$build/koldar" --script script.txt
mkdir -p "$root/docs/screenshots"
cp main-menu.png picture.png setup.png "$root/docs/screenshots/"
ls -l "$root/docs/screenshots"
