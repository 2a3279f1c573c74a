# Sourced by the set-up scripts. The Debian packages each kind of work needs, and
# need_packages PACKAGE..., which installs those of the list that are missing (through
# sudo when not root).

# The programs: compiler, CMake, pkg-config, SDL2, libpng and zlib.
build_packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev)
# The tests and benchmarks: GoogleTest, Google Benchmark, a virtual X server and the tools
# the window tests drive it with.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps)
# The font data that tools/make_fonts.py converts; the converted fonts are part of the
# sources, so only scripts/make-fonts.sh needs these.
font_packages=(python3 console-data hershey-fonts-data)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
# The browser build (emscripten brings Node.js) and its test in a headless chromium.
web_packages=(cmake make python3 emscripten)
web_test_packages=(chromium)

need_packages() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}
