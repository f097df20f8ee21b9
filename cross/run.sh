#!/usr/bin/env bash
# Cross-builds Biotessa for other processors with Debian's cross compilers
# and runs its tests there under qemu-user: cellrun's and ANIMRATE's, and
# cellview's on its memory face (the window needs SDL for the target, so
# these builds leave it out). cellrun's plain-text output for a table of
# argument sets must then be byte for byte that of the host build.
#
#   cross/run.sh HOST_BUILD [aarch64|armhf|s390x ...]   (default: all three)
#
# HOST_BUILD is a finished build for this machine, whose cellrun gives the
# output to match. Each target builds in build-cross/<target>, GoogleTest
# first, from the sources of Debian's googletest package.
set -euo pipefail
cd "$(dirname "$0")/.."

host_build=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 armhf s390x)
jobs=$(nproc)

# Argument sets of cellrun: the default run and some that take other paths.
cellrun_runs=(
  ""
  "0.8"
  "abc 0.1 50"
  "nan nan nan"
  "1e30 1e30 3"
  "1 1 400"
  "0x1p-1 1e-45 +20"
  "0.6 0.2 100"
  "0.05 0.9 300"
)

same_output_as_host() {
  local dir=$1 target=$2 args out host
  for args in "${cellrun_runs[@]}"; do
    # shellcheck disable=SC2086 # the sets are split into words on purpose
    host=$("$host_build/cellrun/cellrun" $args </dev/null | sha256sum)
    # shellcheck disable=SC2086
    out=$("$dir/cellrun/cellrun-emulated" $args </dev/null | sha256sum)
    if [ "$host" != "$out" ]; then
      echo "cellrun $args: the output on $target differs from this machine's" >&2
      return 1
    fi
  done
  echo "cellrun on $target: the output of ${#cellrun_runs[@]} argument sets is that of this machine"
}

for target in "${targets[@]}"; do
  toolchain=$PWD/cross/$target.cmake
  [ -f "$toolchain" ] || { echo "no toolchain for $target (cross/$target.cmake)" >&2; exit 2; }
  dir=build-cross/$target
  if [ ! -f "$dir/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$dir/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PWD/$dir/gtest" >/dev/null
    cmake --build "$dir/gtest-build" -j "$jobs" >/dev/null
    cmake --install "$dir/gtest-build" >/dev/null
  fi
  [ -f "$dir/CMakeCache.txt" ] ||
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBIOTESSA_BENCH=OFF \
      -DBIOTESSA_WINDOW=OFF -DGTest_DIR="$PWD/$dir/gtest/lib/cmake/GTest" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  # Compiled locales are in the byte order of the machine they are for, so
  # the host's do not load on a big-endian target: make its C.UTF-8 anew.
  locales=()
  if [ "$target" = s390x ]; then
    if [ ! -d "$dir/locale/C.utf8" ]; then
      mkdir -p "$dir/locale"
      localedef --big-endian -c -i C -f UTF-8 "$dir/locale/C.utf8"
    fi
    locales=(env LOCPATH="$PWD/$dir/locale")
  fi
  # The package is made and checked for this machine only, and qemu-user
  # has no ptrace for ANIMRATE's tests that trace the program's system calls.
  "${locales[@]}" ctest --test-dir "$dir" --output-on-failure \
    -E '^(packaging\.|Calls\.|LeftAlone\.|Output\.AReaderThatWentAwayEndsNothing$)' \
    --timeout 600 -j "$jobs" |
    grep -E 'tests passed|tests failed|Failed|Skipped|Not Run' | sed "s/^/$target: /"
  same_output_as_host "$dir" "$target"
done
