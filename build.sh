#!/usr/bin/env bash
# Sets up a Debian 12, 13 or unstable machine for Biotessa and builds it:
#   ./build.sh run [ARGS]  the programs alone (build-run/), then cellrun with ARGS
#   ./build.sh check       the contributor's loop: the quick tests (build/)
#   ./build.sh test        every test, in phases (doc/testing.md)
# Safe to run again: it installs only what is missing and rebuilds only what
# changed. Each command has build folders of its own, so none rebuilds
# another's.
set -euo pipefail
cd "$(dirname "$0")"

# What building and running the three programs needs: all that `run` installs.
RUN_PACKAGES=(
  g++ cmake make                  # the compiler and the build
  libsdl2-dev                     # cellview's window
  libx11-dev libwayland-dev pkgconf # cellview tells a lost display through Xlib and libwayland-client
  # SDL draws the window's frame through libdecor on Wayland compositors that
  # leave it to the client (weston, GNOME); libdecor only recommends a plugin
  # to draw with, and without one the window has no title bar.
  libdecor-0-plugin-1-cairo
  console-setup-linux             # the 8 by 8 font compiled into cellview
  scdoc                           # the manual pages
)
# What `check` adds: the test libraries.
CHECK_PACKAGES=(
  libgtest-dev libbenchmark-dev   # GoogleTest, Google Benchmark
)
# What `test` adds on its first run: the tools of its other phases.
TEST_PACKAGES=(
  clang libclang-rt-dev           # the Clang builds; the sanitizer and fuzzer runtimes of its version
  xvfb xdotool imagemagick        # cellview's window test: X server, keys, screenshots
  xserver-xorg-video-dummy        # cellview's window test: Xorg with two monitors
  weston                          # cellview's window test: a Wayland compositor nested in its X server
  sway xwayland grim              # cellview's desktops test: a headless compositor, its X server, screenshots
  # cellview's window test: window managers (xfwm4 wants a D-Bus session),
  # keyboard layouts, key repeat, window properties
  openbox xfwm4 twm dbus-daemon x11-xkb-utils x11-xserver-utils x11-utils
  man-db                          # the manual pages' test renders them
  bindfs fuse3                    # ANIMRATE's test on a FUSE file system whose files cannot be mapped
  dpkg-dev debhelper build-essential # the .deb: dpkg-buildpackage, dh, dpkg-buildflags, what it checks for
  lintian devscripts              # the package checks: lintian, hardening-check
  git                             # the clean copies of the tree: the files git tracks
  mmdebstrap                      # the clean Debian 13 and unstable chroots of the package test
  # the cross builds: Debian's cross compilers, qemu-user to run what they
  # make, GoogleTest's sources to build it for each target, and the locale
  # sources for the big-endian target's C.UTF-8 and Latin-1
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
  qemu-user googletest locales
)
# The format check (in `check` and `test`) pins the formatter, since each
# version formats alike only with itself; a release that has no such package
# leaves the check out.
FORMATTER=clang-format-14
JOBS=$(nproc)
# The test command's logs and phase times.
LOGS=build-logs
# What the test command runs beside a window test: at a lower priority,
# so that the window test's timings hold however busy the phases make the
# machine (see ctests).
NICE=()

phase() { echo "== $*"; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing [--formatter] PACKAGE...: those not installed, and with
# --formatter the format check's formatter where the release has it.
install_missing() {
  local missing=() p formatter=false
  if [ "$1" = --formatter ]; then formatter=true; shift; fi
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] || as_root apt-get update -qq
  if $formatter && ! installed "$FORMATTER" && apt-cache show "$FORMATTER" >/dev/null 2>&1; then
    missing+=("$FORMATTER")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  phase "installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# build DIR [CMAKE OPTIONS...]: the options are applied each time, so an
# older build directory gets them too.
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  "${NICE[@]}" cmake --build "$dir" -j "$JOBS"
}

# The build of `check` and of the test command: Release, warnings as errors,
# the tests and benchmarks.
build_main() {
  build build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON
}

# The build of `run`: the three programs alone, and a newer compiler's new
# warning no error, as in any user's build.
build_programs() {
  cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=OFF >/dev/null
  cmake --build build-run -j "$JOBS" --target cellrun cellview ANIMRATE
}

# The labels of the slow tests, which `check` leaves out: the packaging checks,
# which build and install the project themselves, and the exhaustive sweeps,
# which take every core.
SLOW='packaging|exhaustive'

# The C++ files under version control, or all of them outside a git checkout.
cpp_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

check_format() {
  if ! installed "$FORMATTER"; then
    phase "the format check is left out: this release has no package $FORMATTER (Debian 12 has)"
    return 0
  fi
  phase "checking the format of the C++ files ($FORMATTER)"
  cpp_files | xargs -0 "$FORMATTER" --dry-run --Werror
}

# The contributor's loop: the format, one build, the quick tests.
run_check() {
  check_format
  phase "building: Release with GCC (build/), warnings as errors"
  build_main
  phase "the quick tests (all but the labels packaging and exhaustive)"
  ctest --test-dir build -LE "$SLOW" --output-on-failure --timeout 300 -j "$JOBS"
}

# The test command's phases, each a function.

# ctests DIR [EXCLUDED]: the tests of the build DIR but those with a label
# matching EXCLUDED; those labelled window one run at a time, whichever
# phase runs them, since X servers side by side on a busy machine lose a
# viewer's connection.
ctests() {
  local dir=$1 excluded=${2:+$2|}
  "${NICE[@]}" ctest --test-dir "$dir" -LE "${excluded}window" --output-on-failure --timeout 300 -j "$JOBS"
  flock "$LOGS/window.lock" ctest --test-dir "$dir" -L window --output-on-failure --timeout 300
}

# The GCC build's tests: those of `check`, then the rest.
quick_tests() {
  ctests build "$SLOW"
}
slow_tests() {
  "${NICE[@]}" ctest --test-dir build -L "$SLOW" --output-on-failure --timeout 300 -j "$JOBS"
}

# Every test but those labelled source, which the GCC build's ran already.
clang_tests() {
  build build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON
  ctests build-clang source
}

build_types() {
  "${NICE[@]}" bash packaging/tests/build_types_test.sh . build-types "$JOBS"
}

sanitizer_tests() {
  build build-asan -DBIOTESSA_SANITIZE=ON -DBIOTESSA_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp" \
    "${NICE[@]}" ctest --test-dir build-asan -L sanitize --output-on-failure --timeout 300 -j "$JOBS"
}

fuzzing() {
  build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBIOTESSA_FUZZ=ON
  "${NICE[@]}" ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 300 -j "$JOBS"
}

# Its package build with tests runs the window test too, so the whole phase
# takes its turn with the other window test runs.
packages() {
  flock "$LOGS/window.lock" bash packaging/tests/package_test.sh . build-deb "$JOBS"
}

# One phase a target: each builds and runs its tests under qemu-user alone.
cross_aarch64() { "${NICE[@]}" cross/run.sh build aarch64; }
cross_armhf() { "${NICE[@]}" cross/run.sh build armhf; }
cross_s390x() { "${NICE[@]}" cross/run.sh build s390x; }

# The tests once more from a copy of the tree in a folder that only its owner
# may enter, as a user other than root: as root, a system user of its own;
# else the contributor, in a fresh folder of theirs. Tests that need root
# skip there, saying why. One build, GCC Release; the exhaustive sweeps
# only compute in memory, as the GCC build's tests have already done.
other_user() {
  local as=() dir
  if [ "$(id -u)" -eq 0 ]; then
    local user=biotessa-test
    id -u "$user" >/dev/null 2>&1 ||
      useradd --system --user-group --create-home --home-dir /var/lib/$user --shell /usr/sbin/nologin $user
    dir=$(runuser -u "$user" -- mktemp -d "/var/lib/$user/run-XXXXXX")
    bash packaging/tests/export_tree.sh . "$dir/biotessa"
    mkdir "$dir/tmp"
    chown -R "$user:" "$dir/biotessa" "$dir/tmp"
    # Its temporary files in its own folder: the test command's is root's.
    as=(runuser -u "$user" -- env TMPDIR="$dir/tmp")
  else
    dir=$(mktemp -d "$TMPDIR/run-XXXXXX")
    bash packaging/tests/export_tree.sh . "$dir/biotessa"
  fi
  echo "the tests as $("${as[@]}" id -un), from a copy in $dir (mode 0700)"
  "${NICE[@]}" "${as[@]}" bash -c 'cd "$1" && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON \
      -DBIOTESSA_BENCH=OFF >/dev/null && cmake --build build -j "$2" >/dev/null &&
    ctest --test-dir build -LE "exhaustive|window" --output-on-failure --timeout 300 -j "$2"' \
    _ "$dir/biotessa" "$JOBS"
  flock "$LOGS/window.lock" "${as[@]}" \
    ctest --test-dir "$dir/biotessa/build" -L window --output-on-failure --timeout 300
  rm -rf "$dir"
}

# The package in clean Debian 13 and unstable chroots. It needs root (to
# make the chroots, mount in them, install there); a contributor's run asks
# sudo, as the install step does. Its logs are the caller's. Below 8 cores
# it keeps the usual priority: the window tests of its package builds are
# not starved by the phases beside it, and the longest phase ends soonest.
chroots() {
  local tree status=0 nice=("${NICE[@]}")
  [ "$JOBS" -ge 8 ] || nice=()
  # The tree as a clean clone holds it, copied by its owner (root's git would
  # not read a contributor's checkout) to a folder outside the checkout.
  tree=$(mktemp -d)
  bash packaging/tests/export_tree.sh . "$tree"
  mkdir -p build-chroots
  as_root "${nice[@]}" bash packaging/tests/chroot_test.sh "$tree" build-chroots "$JOBS" </dev/null ||
    status=$?
  rm -rf "$tree"
  return $status
}

# The phases on this machine but the packages. Below 8 cores they start in
# this order: those with a window test first, so that none of them is left
# waiting for the packages' turn at the end.
HERE=(quick_tests slow_tests clang_tests other_user sanitizer_tests build_types
  cross_aarch64 cross_armhf cross_s390x fuzzing)

# With 8 cores or more, all of them beside the chroots, which begin with
# minutes of apt; the packages last, so that the window test of their build
# runs with no more than the chroots beside it.
here() {
  together "${HERE[@]}"
  together packages
}

# Below 8 cores, at most this many phases at once: side by side all would
# starve each other's window and terminal tests, and the memory of a small
# machine; one after the other, the cores would idle through the chroots'
# apt and the window tests, which mostly wait.
SMALL_AT_ONCE=3

# timed PHASE: the phase, its time and the processor time of all it ran
# noted in $LOGS/times.
. packaging/tests/cpu_seconds.sh
timed() {
  (
    set -e
    name=$1 start=$SECONDS
    trap 'times >"$LOGS/$name.cpu"
      echo "$((SECONDS - start)) $(cpu_seconds "$LOGS/$name.cpu") $name" >>"$LOGS/times"' EXIT
    $name
  )
}

# together [-at-most N] PHASE...: the phases side by side (no more than N at
# once, each next one as soon as one ends), each logging to $LOGS/PHASE.log
# and its time to $LOGS/times. A failure shows the end of its log once all
# have ended.
together() {
  local pids=() names=() f i status=0 at_most=$#
  if [ "$1" = -at-most ]; then at_most=$2; shift 2; fi
  for f in "$@"; do
    while [ "$(jobs -pr | wc -l)" -ge "$at_most" ]; do wait -n || true; done
    phase "$f: $(describe "$f") ($LOGS/$f.log)"
    timed "$f" >"$LOGS/$f.log" 2>&1 </dev/null &
    pids+=($!) names+=("$f")
  done
  for i in "${!pids[@]}"; do
    f=${names[$i]}
    if wait "${pids[$i]}"; then
      echo "$f passed: $(tail -1 "$LOGS/$f.log")"
    else
      echo "FAIL: $f, the end of $LOGS/$f.log:"
      tail -60 "$LOGS/$f.log"
      status=1
    fi
  done
  return $status
}

describe() {
  case $1 in
    quick_tests) echo "the tests of check in the GCC build (build/)" ;;
    slow_tests) echo "the packaging checks and the exhaustive sweeps in the GCC build" ;;
    clang_tests) echo "Release with Clang, warnings as errors, and its tests but those of the source alone (build-clang/)" ;;
    build_types) echo "every build type with GCC and with Clang, programs only (build-types/)" ;;
    sanitizer_tests) echo "the tests labelled sanitize under ASan and UBSan (build-asan/)" ;;
    fuzzing) echo "fuzzing for 60 s (build-fuzz/)" ;;
    here) echo "the phases on this machine, side by side, then the packages" ;;
    packages) echo "the Debian packages from a clean copy, under umask 0077 and 0002 (build-deb/)" ;;
    other_user) echo "the tests as a user other than root" ;;
    cross_*) echo "the cross build for ${1#cross_} and its tests under qemu-user (build-cross/)" ;;
    chroots) echo "the package in clean Debian 13 and unstable chroots, ./build.sh run in Debian 13, and the arm64 cross build there (build-chroots/)" ;;
  esac
}

# The time of each phase, longest first, and of the whole run.
times_table() {
  echo "== phase times, in seconds, on $JOBS cores (wall, processor):"
  sort -rn "$LOGS/times" | awk '{ printf "%6d %6d  %s\n", $1, $2, $3 }'
  echo "$SECONDS s in all"
}

run_tests() {
  rm -rf "$LOGS"
  mkdir -p "$LOGS"
  # Lintian's and the other tools' temporary files go to a folder removed
  # at the end. (No dot in its name: ANIMRATE's tests take a dot in a path
  # they give it for the start of an extension, as DOS did.)
  TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/biotessa-test-XXXXXX")
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
  # sudo asks once, here, not in a phase that runs beside others.
  [ "$(id -u)" -eq 0 ] || sudo -v
  NICE=(nice -n 10)
  timed check_format
  phase "building: Release with GCC (build/), warnings as errors"
  timed build_main
  if [ "$JOBS" -ge 8 ]; then
    together chroots here
  else
    together -at-most "$SMALL_AT_ONCE" chroots "${HERE[@]}" packages
  fi
  times_table
}

case "${1:-run}" in
  run)
    shift || true
    # Standard output is cellrun's alone, so that it can be redirected.
    install_missing "${RUN_PACKAGES[@]}" >&2
    phase "building the programs (build-run/)" >&2
    build_programs >&2
    exec build-run/cellrun/cellrun "$@"
    ;;
  check)
    install_missing --formatter "${RUN_PACKAGES[@]}" "${CHECK_PACKAGES[@]}"
    run_check
    ;;
  test)
    install_missing --formatter "${RUN_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    run_tests
    ;;
  *)
    echo "usage: $0 run [cellrun arguments] | check | test" >&2
    exit 2
    ;;
esac
