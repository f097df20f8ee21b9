#!/usr/bin/env bash
# Sets up a Debian 12 machine for Biotessa, builds it, and then either runs
# cellrun (./build.sh run [ARGS]) or every test (./build.sh test).
# Safe to run again: it installs only what is missing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libsdl2-dev console-setup-linux
  xvfb xauth xdotool imagemagick x11-apps
  scdoc dpkg-dev file man-db
  # cross builds: Debian's cross compilers, qemu-user to run what they make,
  # GoogleTest's sources to build it for each target, and the locale sources
  # for the big-endian target's C.UTF-8
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
  qemu-user googletest locales
)
JOBS=$(nproc)

install_missing() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q ' installed$' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# build DIR [CMAKE OPTIONS...]
build() {
  local dir=$1; shift
  [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

run_tests() {
  build build
  ctest --test-dir build --output-on-failure --timeout 300 -j "$JOBS"
  # The same code once more under AddressSanitizer and UndefinedBehaviorSanitizer.
  build build-asan -DBIOTESSA_SANITIZE=ON -DBIOTESSA_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -L sanitize --output-on-failure --timeout 300 -j "$JOBS"
  # Coverage-guided fuzzing for a bounded time.
  build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBIOTESSA_FUZZ=ON
  ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 300 -j "$JOBS"
  echo "cross builds for aarch64, armhf and s390x under qemu-user"
  cross/run.sh build
}

install_missing
case "${1:-run}" in
  run)
    shift || true
    build build
    exec build/cellrun/cellrun "$@"
    ;;
  test)
    run_tests
    ;;
  *)
    echo "usage: $0 run [cellrun arguments] | test" >&2
    exit 2
    ;;
esac
