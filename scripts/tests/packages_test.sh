#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#
# need_packages of scripts/packages.sh for a user who is not root on a machine without
# sudo: it must name the missing packages and the command that installs them as root,
# and fail, without trying to install anything; packages that are there need nothing.
#   packages_test.sh SOURCE_FOLDER
set -uo pipefail
source_folder=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A PATH of the few tools need_packages uses, with id saying "not root", an apt-get that
# only leaves a mark, and no sudo.
mkdir "$scratch/bin"
for tool in bash dpkg-query grep env cat; do
  ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
printf '#!%s\necho 1000\n' "$(command -v bash)" >"$scratch/bin/id"
printf '#!%s\ntouch %s/apt-get-ran\n' "$(command -v bash)" "$scratch" >"$scratch/bin/apt-get"
chmod +x "$scratch/bin/id" "$scratch/bin/apt-get"

failures=0
check() {  # check EXPECTED_STATUS EXPECTED_TEXT ARGUMENTS...
  local expected_status=$1 expected_text=$2
  shift 2
  local out status
  out=$(PATH="$scratch/bin" bash -c '. "$0/scripts/packages.sh"; need_packages "$@"' \
        "$source_folder" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$expected_status" ] || [[ "$out" != *"$expected_text"* ]]; then
    echo "FAIL need_packages $*: status $status (expected $expected_status), output:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

check 1 "  apt-get install koldar-no-such-package" koldar-no-such-package
check 1 "Missing Debian packages: koldar-no-such-package" bash koldar-no-such-package
check 1 "  apt-get install --no-install-recommends koldar-no-such-package" \
  --no-recommends koldar-no-such-package
check 0 "" bash
if [ -e "$scratch/apt-get-ran" ]; then
  echo "FAIL apt-get was run"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "need_packages without sudo: all cases pass"
exit $((failures > 0))
