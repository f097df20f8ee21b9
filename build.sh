#!/usr/bin/env bash
# Sets up a Debian 12, 13 or unstable machine for Biotessa and builds it:
#   ./build.sh run [ARGS]  the programs alone (build-run/), then cellrun with ARGS
#   ./build.sh check       the contributor's loop: the quick tests (build/)
#   ./build.sh test [PHASE...]  every test, in the phases of PHASES below,
#                          or only those named (and the GCC build)
# Safe to run again: it installs only what is missing and rebuilds only what
# changed. Each command has build folders of its own, so none rebuilds
# another's.
set -euo pipefail
cd "$(dirname "$0")"
# The window tests' packages, MANY_CORES, GoogleTest from its sources, and
# the pool that runs the phases.
. packaging/tests/common.sh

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
  libc++-dev libc++abi-dev        # the build with LLVM's C++ library
  "${WINDOW_TEST_PACKAGES[@]}"    # cellview's window tests (common.sh)
  man-db                          # the manual pages' test renders them
  bindfs fuse3                    # ANIMRATE's test on a FUSE file system whose files cannot be mapped
  dpkg-dev debhelper build-essential # the .deb: dpkg-buildpackage, dh, dpkg-buildflags, what it checks for
  lintian devscripts              # the package checks: lintian, hardening-check
  git                             # the clean copies of the tree: the files git tracks
  mmdebstrap                      # the clean Debian 13 and unstable chroots of the package test
  # the cross builds: Debian's cross compilers, qemu-user to run what they
  # make, GoogleTest's sources to build it for each target (and for
  # libc++), and the locale sources for the big-endian target's C.UTF-8
  # and Latin-1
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
# Every ctest run here: a failing test's output shown, a test stopped after
# five minutes.
CTEST=(ctest --output-on-failure --timeout 300)
# What the test command runs beside its phases' window test runs: at a
# lower priority, so that their timings hold however busy the phases make
# the machine (see tests).
NICE=()
# The labels of the slow tests, which `check` leaves out: the packaging checks,
# which build and install the project themselves, and the exhaustive sweeps,
# which take every core.
SLOW='packaging|exhaustive'

phase() { echo "== $*"; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }

# as_root WHY COMMAND...: COMMAND as root, through sudo when not root,
# first saying why where sudo will ask for a password.
as_root() {
  local why=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo -n true 2>/dev/null || phase "sudo: $why"
    sudo "$@"
  fi
}

# install_missing [--formatter] PACKAGE...: those not installed, and with
# --formatter the format check's formatter where the release has it.
install_missing() {
  local missing=() p formatter=false
  if [ "$1" = --formatter ]; then formatter=true; shift; fi
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] ||
    as_root "to install the packages that are missing: ${missing[*]}" apt-get update -qq
  if $formatter && ! installed "$FORMATTER" && apt-cache show "$FORMATTER" >/dev/null 2>&1; then
    missing+=("$FORMATTER")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  phase "installing ${missing[*]}"
  as_root "to install ${missing[*]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# build DIR [CMAKE OPTIONS...]: the options are applied each time, so an
# older build directory gets them too.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  "${NICE[@]}" cmake --build "$dir" -j "$JOBS"
}

# tests DIR EXCLUDED [AS...]: the tests of the build DIR but those labelled
# EXCLUDED (a regular expression), through the command AS if given (as
# another user): first those not labelled window, at the priority of NICE,
# then the window tests at the usual one, side by side, the phases' runs
# of them taking turns. A viewer asked by a signal to end that has not
# ended within a second ends by the signal itself, and with every phase's
# window tests at once, the machine busy with the rest, that second passes.
tests() {
  local dir=$1 excluded=$2
  shift 2
  "${NICE[@]}" "$@" "${CTEST[@]}" --test-dir "$dir" -j "$JOBS" -LE "$excluded|window"
  flock "$LOGS/window.lock" "$@" "${CTEST[@]}" --test-dir "$dir" -j "$JOBS" -L window -LE "$excluded"
}

# labelled DIR LABELS: the tests of the build DIR labelled LABELS (a
# regular expression), no window test among them, at the priority of NICE.
labelled() { "${NICE[@]}" "${CTEST[@]}" --test-dir "$1" -j "$JOBS" -L "$2"; }

# skipped JUNIT: of the tests whose results ctest wrote in the file JUNIT
# (--output-junit), how many it skipped, for each reason they gave:
# GoogleTest's line after "Skipped", a script's after "SKIPPED: ". (Of the
# XML escapes, only the apostrophe comes up in those lines.)
skipped() {
  awk '/<testcase / { skip = 0; reason = "(no reason given)"; next_line = 0 }
    /<skipped / { skip = 1 }
    next_line { reason = $0; next_line = 0 }
    /: Skipped$/ { next_line = 1 }
    /SKIPPED: / { reason = substr($0, index($0, "SKIPPED: ") + 9) }
    /<\/testcase>/ && skip { gsub(/&apos;/, "\047", reason); why[reason]++; n++ }
    END {
      print "== " (n ? n : "no") " test" (n == 1 ? "" : "s") " skipped" (n ? ", for these reasons:" : "")
      for (w in why) printf "%5d  %s\n", why[w], w
    }' "$1"
}

# The build of `check` and of the test command: Release, warnings as errors,
# the tests and benchmarks.
build_main() {
  build build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON
}

# The build of `run`: the three programs alone, no test library looked
# for, and a newer compiler's new warning no error, as in any user's build.
build_programs() {
  cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-run -j "$JOBS" --target cellrun cellview ANIMRATE
}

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
    echo "the format check is left out: this release has no package $FORMATTER (Debian 12 has)"
    return 0
  fi
  cpp_files | xargs -0 "$FORMATTER" --dry-run --Werror
  echo "the C++ files are formatted as $FORMATTER formats them"
}

# The contributor's loop: the format, one build, the quick tests.
run_check() {
  phase "checking the format of the C++ files"
  check_format
  phase "building: Release with GCC (build/), warnings as errors"
  build_main
  phase "the quick tests (all but the labels packaging and exhaustive)"
  local status=0
  "${CTEST[@]}" --test-dir build -j "$JOBS" -LE "$SLOW" --output-junit Testing/check.xml || status=$?
  skipped build/Testing/check.xml
  return $status
}

# The test command's phases, in the order they start, the longest first;
# each is the function of its name below, logging to build-logs/NAME.log.
# NEEDS is the phase whose build it tests, which must have passed before it
# starts, or -. They run side by side: all at once from MANY_CORES cores
# on, else three at a time. doc/testing.md's table of phases follows this
# one.
PHASES='
check_format    -          the format of the C++ files
build_main      -          GCC, Release, warnings as errors (build/)
chroots         -          the package in clean Debian 13 and unstable chroots, ./build.sh run in Debian 13, and the arm64 cross build there (build-chroots/)
other_user      -          the tests as a user other than root, from a copy of the tree
sanitizer_tests -          the tests labelled sanitize under ASan and UBSan (build-asan/)
clang_tests     -          Clang, Release, warnings as errors, and its tests but those of the source alone (build-clang/)
libcxx_tests    -          Clang with libc++, warnings as errors, and its tests but those of the source alone and the sweeps (build-libcxx/)
build_types     -          every build type with GCC and with Clang, programs only (build-types/)
packages        -          the Debian packages from a clean copy, under umask 0077 and 0002 (build-deb/)
fuzzing         -          fuzzing for 60 s (build-fuzz/)
cross_aarch64   build_main the cross build for aarch64 and its tests under qemu-user (build-cross/)
cross_armhf     build_main the cross build for armhf and its tests under qemu-user (build-cross/)
cross_s390x     build_main the cross build for s390x and its tests under qemu-user (build-cross/)
quick_tests     build_main the tests of check (build/)
slow_tests      build_main the packaging checks and the exhaustive sweeps (build/)
'

# The GCC build's tests: those of `check`, then the rest.
quick_tests() { tests build "$SLOW"; }
slow_tests() { labelled build "$SLOW"; }

# Every test but those labelled source, which the GCC build's ran already.
clang_tests() {
  build build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON
  tests build-clang source
}

# Clang with LLVM's own C++ library, GoogleTest built for it from Debian's
# sources (the installed one is for GCC's library); Debian ships no sources
# of Google Benchmark, so the benchmarks are left out. The exhaustive
# sweeps compute in the compiler's arithmetic alone, as in the Clang build.
libcxx_tests() {
  local libcxx=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++)
  gtest_from_source build-libcxx/gtest "${libcxx[@]}"
  build build-libcxx "${libcxx[@]}" -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON \
    -DBIOTESSA_BENCH=OFF -DGTest_DIR="$PWD/build-libcxx/gtest/lib/cmake/GTest"
  tests build-libcxx 'source|exhaustive'
}

build_types() { "${NICE[@]}" bash packaging/tests/build_types_test.sh . build-types "$JOBS"; }

sanitizer_tests() {
  build build-asan -DBIOTESSA_SANITIZE=ON -DBIOTESSA_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp" \
    labelled build-asan sanitize
}

fuzzing() {
  build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBIOTESSA_FUZZ=ON
  labelled build-fuzz fuzz
}

packages() { "${NICE[@]}" bash packaging/tests/package_test.sh . build-deb "$JOBS"; }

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
  # in_copy COMMAND...: COMMAND as that user, in the copy.
  in_copy() { "${as[@]}" bash -c 'cd "$0" && exec "$@"' "$dir/biotessa" "$@"; }
  in_copy cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON -DBIOTESSA_BENCH=OFF >/dev/null
  in_copy "${NICE[@]}" cmake --build build -j "$JOBS" >/dev/null
  tests "$dir/biotessa/build" exhaustive "${as[@]}"
  rm -rf "$dir"
}

# The package in clean Debian 13 and unstable chroots. It needs root (to
# make the chroots, mount in them, install there); a contributor's run asks
# sudo at its start. Its logs are the caller's.
chroots() {
  local tree status=0
  # The tree as a clean clone holds it, copied by its owner (root's git would
  # not read a contributor's checkout) to a folder outside the checkout.
  tree=$(mktemp -d)
  bash packaging/tests/export_tree.sh . "$tree"
  mkdir -p build-chroots
  as_root "the chroots are made and used as root" \
    "${NICE[@]}" bash packaging/tests/chroot_test.sh "$tree" build-chroots "$JOBS" </dev/null || status=$?
  rm -rf "$tree"
  return $status
}

# run_tests [PHASE...]: the phases of PHASES, or only those named and the
# GCC build.
run_tests() {
  local name needs what phases=() at_once
  rm -rf "$LOGS"
  mkdir -p "$LOGS"
  # Lintian's and the other tools' temporary files go to a folder removed
  # at the end. (No dot in its name: ANIMRATE's tests take a dot in a path
  # they give it for the start of an extension, as DOS did.)
  TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/biotessa-test-XXXXXX")
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
  # sudo asks once, here, not in a phase that runs beside others.
  if [ "$(id -u)" -ne 0 ]; then
    phase "sudo: the chroots phase makes and uses its chroots as root"
    sudo -v
  fi
  while read -r name needs what; do
    [ -n "$name" ] || continue
    [ $# -eq 0 ] || [ "$name" = build_main ] || [[ " $* " == *" $name "* ]] || continue
    phase "$name: $what ($LOGS/$name.log)"
    if [ "$needs" = - ]; then phases+=("$name"); else phases+=("$name:$needs"); fi
  done <<<"$PHASES"
  at_once=${#phases[@]}
  [ "$JOBS" -ge "$MANY_CORES" ] || at_once=3
  FAILED=()
  NICE=(nice -n 10)
  pool "$at_once" "$LOGS" "${phases[@]}"
  times_table "$LOGS"
  if [ ${#FAILED[@]} -eq 0 ]; then
    phase "passed, in $SECONDS s on $JOBS cores"
  else
    phase "FAILED: ${FAILED[*]}, in $SECONDS s on $JOBS cores"
    return 1
  fi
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
    shift
    install_missing --formatter "${RUN_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    run_tests "$@"
    ;;
  *)
    echo "usage: $0 run [cellrun arguments] | check | test [phase...]" >&2
    exit 2
    ;;
esac
