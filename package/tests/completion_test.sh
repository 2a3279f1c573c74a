#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#
# The bash completions of koldar and unbale, run as bash-completion runs them, in a
# folder of files of every kind: each command line must complete to exactly the
# candidates of the table (sorted; folders are always candidates of a file name).
#   completion_test.sh COMPLETIONS_FOLDER
set -uo pipefail
completions=$(realpath "$1")
. /usr/share/bash-completion/bash_completion
. "$completions/koldar"
. "$completions/unbale"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch A.MGR b.kgr C.MDT d.zdt E.PAL f.pal out.PNG X.ARC y.arc list.txt
mkdir dir

failures=0
check() {  # function, command line, expected candidates
  COMP_LINE=$2
  COMP_POINT=${#COMP_LINE}
  read -r -a COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$1" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$3" ]; then
    echo "FAIL: '$2' gave '$got', expected '$3'"
    failures=$((failures + 1))
  fi
}

check _koldar 'koldar --' '--export --help --render --script --version'
check _koldar 'koldar --export ' 'A.MGR b.kgr dir'
check _koldar 'koldar --export A.MGR ' 'dir out.PNG'
check _koldar 'koldar --export --palette E.PAL ' 'A.MGR b.kgr dir'
check _koldar 'koldar --export A.MGR --' '--aspect --palette'
check _koldar 'koldar --render ' 'C.MDT d.zdt dir'
check _koldar 'koldar --render --depth 50 --size 64x35 ' 'C.MDT d.zdt dir'
check _koldar 'koldar --render C.MDT --' '--depth --palette --size'
check _koldar 'koldar --render C.MDT --palette ' 'E.PAL dir f.pal'
check _koldar 'koldar --render C.MDT --size 640x350 ' 'dir out.PNG'
check _koldar 'koldar --render C.MDT --size ' ''
check _unbale 'unbale -' '-Q -b -c -cm -e -g -h -l -n -p -pa -pb -r -t -v -vv -x'
check _unbale 'unbale -Q -' '-b -c -cm -e -g -h -l -n -p -pa -pb -r -t -v -vv -x'
check _unbale 'unbale ' 'X.ARC dir y.arc'
check _unbale 'unbale -t ' 'X.ARC dir y.arc'
check _unbale 'unbale X.ARC ' 'dir'
check _unbale 'unbale X.ARC @l' '@list.txt'
check _unbale 'unbale -x X.ARC *.TXT @d' '@d.zdt @dir/'

if [ $failures -gt 0 ]; then
  echo "$failures completions wrong"
  exit 1
fi
echo "bash completions: all cases as expected"
