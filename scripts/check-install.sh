#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Checks the installation and the Debian package, after a build in build/
# (scripts/setup.sh):
# 1. installs into a temporary folder (DESTDIR) and, from another empty folder, runs the
#    installed programs: unbale tests archives, koldar draws and saves a picture and a
#    palette with its icon file taken from the installed data folder, slideshow shows
#    them (its screen must be the painter's), koldar writes the picture as PNG files;
# 2. runs scripts/start-painter.sh from an empty folder: the painter must work there;
#    reads every installed manual page with man, which must give no warning, and
#    validates the desktop entries and the AppStream metadata, checks the hardening of
#    the installed programs (hardening-check, no .comment section), renders every
#    installed example and loads the bash completions;
# 3. builds the Debian package (cpack -G DEB), compares its file list with the expected
#    one and runs lintian on it, which must report no error or warning and no hardening
#    tag.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/packages.sh
need_packages "${build_packages[@]}" "${package_check_packages[@]}" bash-completion
need_packages --no-recommends "${hardening_check_packages[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

cmake --build build -j"$(nproc)" >/dev/null
DESTDIR=$scratch/dest cmake --install build --prefix /usr >/dev/null
bin=$scratch/dest/usr/bin
share=$scratch/dest/usr/share
[ -f "$share/koldar/KOLDAR.SPR" ] || fail "no icon file in the installed data folder"

mkdir "$scratch/work"
cd "$scratch/work"

echo "== installed unbale tests archives"
for archive in old squashed; do
  "$bin/unbale" -t "$root/testdata/arc/$archive.arc" >unbale.log ||
    fail "unbale -t $archive.arc: exit status $?"
  grep -q "$archive.arc has no errors." unbale.log || fail "unbale -t $archive.arc: $(cat unbale.log)"
done
rm unbale.log
[ -z "$(ls -A)" ] || fail "unbale -t wrote files: $(ls -A)"

echo "== installed koldar draws and saves, with the installed icon file"
cat >paint.txt <<'SCRIPT'
# the main screen with its icons, then a full picture saved as MANDEL and the palette
# as COLOURS, then the picture shown and its screen saved
expect-pixel 172 138 15
key d
key g
key f
key p
key s
key g
key Enter
type MANDEL
key Enter
key o
key a
key s
key g
key Enter
type COLOURS
key Enter
key o
key e
key s
key s
screenshot painter.png
key x
key e
key f
key q
key y
SCRIPT
"$bin/koldar" --script paint.txt || fail "koldar --script: exit status $?"
[ "$(stat -c %s MANDEL.MGR)" = 112500 ] || fail "MANDEL.MGR is not 112500 bytes"
[ "$(stat -c %s MANDEL.MDT)" = 26 ] || fail "MANDEL.MDT is not 26 bytes"
[ "$(stat -c %s COLOURS.PAL)" = 17 ] || fail "COLOURS.PAL is not 17 bytes"

echo "== installed slideshow shows the picture"
printf 'screenshot show.png\nkey x\n' >show.txt
"$bin/slideshow" --script show.txt || fail "slideshow --script: exit status $?"
cmp -s painter.png show.png || fail "the slideshow's screen is not the painter's picture"

echo "== installed koldar writes the picture as PNG files"
"$bin/koldar" --export MANDEL.MGR --palette COLOURS.PAL exported.png ||
  fail "koldar --export: exit status $?"
"$bin/koldar" --render MANDEL.MDT --size 1280x700 rendered.png || fail "koldar --render: exit status $?"
for png in exported rendered; do
  [ "$(head -c 8 $png.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$png.png is not a PNG file"
done

echo "== scripts/start-painter.sh runs the painter in the folder it is called from"
mkdir "$scratch/caller"
cd "$scratch/caller"
printf 'expect-pixel 172 138 15\nscreenshot main.png\nkey f\nkey q\nkey y\n' >start.txt
"$root/scripts/start-painter.sh" --script start.txt >/dev/null ||
  fail "scripts/start-painter.sh --script: exit status $?"
[ -f main.png ] || fail "scripts/start-painter.sh: the painter did not work in the caller's folder"

echo "== manual pages and desktop entries"
for page in "$share"/man/man*/*; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
done
[ "$(ls "$share"/man/man*/* | wc -l)" = 3 ] || fail "not three manual pages"
desktop-file-validate "$share"/applications/*.desktop || fail "desktop entries not valid"
metainfo=$share/metainfo/org.example.koldar.metainfo.xml
appstream=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
  fail "appstreamcli validate $metainfo: $appstream"
! grep -E '^ *[EWIP]: ' <<<"$appstream" || fail "appstreamcli validate $metainfo: $appstream"

echo "== hardening of the installed programs"
# Control-flow protection shows in a program only when the C library's start files carry
# it too; a release whose C library is built without it cannot mark any program.
cf_option=
readelf -n "$(gcc -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT' ||
  cf_option=--nocfprotection
for program in koldar slideshow unbale; do
  hardening-check $cf_option "$bin/$program" >"$scratch/hardening.log" 2>&1 ||
    fail "hardening-check $program: $(cat "$scratch/hardening.log")"
  ! readelf -S "$bin/$program" | grep -q '\.comment' || fail "$program has a .comment section"
done

echo "== installed examples and bash completions"
# The README's example, run in the installed examples folder, makes the installed
# README's picture.
cd "$share/doc/koldar/examples"
"$bin/koldar" --render SEAHORSE.MDT --size 960x768 "$scratch/work/seahorse.png" ||
  fail "koldar --render SEAHORSE.MDT: exit status $?"
cmp -s "$scratch/work/seahorse.png" "$share/doc/koldar/docs/seahorse.png" ||
  fail "the installed examples' SEAHORSE.MDT does not make the README's docs/seahorse.png"
# Every picture that the installed README shows is installed beside it.
for picture in $(grep -o '](docs/[^)]*)' "$share/doc/koldar/README.md" | sed 's/^](//; s/)$//'); do
  [ -f "$share/doc/koldar/$picture" ] || fail "the installed README shows $picture, which is not installed"
done
for example in KARVEN.KDT GAVRINE.GDT ZUMO.ZDT; do
  for palette in FIRE.PAL SEA.PAL; do
    "$bin/koldar" --render $example --size 64x35 --palette $palette "$scratch/work/example.png" ||
      fail "koldar --render $example --palette $palette: exit status $?"
  done
done
cd "$scratch/work"
for command in koldar unbale; do
  bash -c ". /usr/share/bash-completion/bash_completion
    . '$share/bash-completion/completions/$command' && complete -p $command" >/dev/null ||
    fail "the bash completion of $command does not load"
done

echo "== Debian package"
cd "$root/build"
rm -f koldar_*.deb
cpack -G DEB >"$scratch/cpack.log" 2>&1 || fail "cpack -G DEB: $(cat "$scratch/cpack.log")"
deb=$(ls koldar_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort >"$scratch/files"
{
  echo /usr /usr/bin /usr/share /usr/share/applications /usr/share/doc /usr/share/doc/koldar
  echo /usr/share/icons /usr/share/icons/hicolor /usr/share/koldar /usr/share/man
  echo /usr/share/man/man1 /usr/share/man/man6
  echo /usr/bin/koldar /usr/bin/slideshow /usr/bin/unbale /usr/share/koldar/KOLDAR.SPR
  echo /usr/share/man/man6/koldar.6.gz /usr/share/man/man6/slideshow.6.gz
  echo /usr/share/man/man1/unbale.1.gz
  echo /usr/share/applications/koldar.desktop /usr/share/applications/slideshow.desktop
  echo /usr/share/metainfo /usr/share/metainfo/org.example.koldar.metainfo.xml
  echo /usr/share/bash-completion /usr/share/bash-completion/completions
  echo /usr/share/bash-completion/completions/koldar /usr/share/bash-completion/completions/unbale
  echo /usr/share/doc/koldar/docs /usr/share/doc/koldar/docs/seahorse.png
  echo /usr/share/doc/koldar/docs/flight.gif
  echo /usr/share/doc/koldar/examples
  for f in SEAHORSE.MDT KARVEN.KDT GAVRINE.GDT ZUMO.ZDT FIRE.PAL SEA.PAL; do
    echo /usr/share/doc/koldar/examples/$f
  done
  for f in HERSHEY-LICENSE.txt README.md changelog.gz copyright; do
    echo /usr/share/doc/koldar/$f
  done
  for size in 16 22 24 32 48 64 128 256; do
    echo /usr/share/icons/hicolor/${size}x$size /usr/share/icons/hicolor/${size}x$size/apps
    echo /usr/share/icons/hicolor/${size}x$size/apps/koldar.png
    echo /usr/share/icons/hicolor/${size}x$size/apps/slideshow.png
  done
} | tr ' ' '\n' | sort >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/files" || fail "$deb: unexpected file list"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libpng zlib1g libgif libarchive libssl libstdc++; do
  [[ $depends == *$library* ]] || fail "$deb depends on no $library: $depends"
done
lintian -I --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>/dev/null ||
  fail "lintian reports errors or warnings for $deb: $(cat "$scratch/lintian.log")"
! grep -E ': hardening-' "$scratch/lintian.log" || fail "lintian reports hardening tags for $deb"
echo "$deb: $(stat -c %s "$deb") bytes; Depends: $depends"
