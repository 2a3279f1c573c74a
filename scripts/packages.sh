# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
# Sourced by the set-up scripts. The Debian packages each kind of work needs, and
# need_packages PACKAGE..., which installs those of the list that are missing (through
# sudo when not root).

# The programs: compiler, CMake, pkg-config, SDL2, libpng, zlib and giflib.
# The extractor's conversion and inventory: libarchive, nlohmann-json, and OpenSSL's
# libcrypto for SHA-256.
build_packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev libgif-dev libarchive-dev nlohmann-json3-dev libssl-dev)
# The tests and benchmarks: GoogleTest, Google Benchmark, a virtual X server, Xlib and
# libXau (the window tests read the server's screen and write its cookie), the tools the
# window tests drive it with, bash-completion for the completions' test; bsdtar and jq
# read the extractor's conversions and inventory back.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb libx11-dev libxau-dev xdotool x11-apps bash-completion libarchive-tools jq)
# The font data that tools/make_fonts.py converts; the converted fonts are part of the
# sources, so only scripts/make-fonts.sh needs these.
font_packages=(python3 console-data hershey-fonts-data)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
# The browser build (emscripten brings Node.js) and its test in a headless chromium.
web_packages=(cmake make python3 emscripten)
web_test_packages=(chromium)
# The whole-program timings of bench/startup_timing.sh.
bench_packages=(hyperfine)
# The package checks of scripts/check-install.sh and scripts/check-licence.sh: manual
# pages, desktop entries and metadata (appstreamcli), the Debian package (lintian), the
# hardening of the installed programs (hardening-check of devscripts, whose recommended
# packages, a keyring of some 60 MB among them, it does not need) and the licence of
# every file (reuse).
package_check_packages=(dpkg-dev man-db desktop-file-utils lintian appstream)
hardening_check_packages=(devscripts)
licence_packages=(reuse)

# need_packages [--no-recommends] PACKAGE...: with --no-recommends, the packages that the
# ones named only recommend are left out.
need_packages() {
  local p missing=() options=()
  if [ "${1:-}" = --no-recommends ]; then
    options=(--no-install-recommends)
    shift
  fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    # A Debian installed with a root password has no sudo, and its user may not use it.
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "There is no sudo to install them with; as root, run:" >&2
      echo "  apt-get install ${options[*]:+${options[*]} }${missing[*]}" >&2
      return 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${options[@]}" "${missing[@]}"
}
