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
. packaging/tests/common.sh

host_build=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(aarch64 armhf s390x)
jobs=$(nproc)

same_output_as_host() {
  local dir=$1 target=$2
  if ! diff <(cellrun/tests/runs_digest.sh "$host_build/cellrun/cellrun") \
    <(cellrun/tests/runs_digest.sh "$dir/cellrun/cellrun-emulated") >&2; then
    echo "cellrun: the output on $target differs from this machine's (above)" >&2
    return 1
  fi
  echo "cellrun on $target: the output of every argument set is that of this machine"
}

for target in "${targets[@]}"; do
  toolchain=$PWD/cross/$target.cmake
  [ -f "$toolchain" ] || setup_failed "no toolchain for $target (cross/$target.cmake)"
  dir=build-cross/$target
  gtest_from_source "$dir/gtest" -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBIOTESSA_BENCH=OFF \
    -DBIOTESSA_WINDOW=OFF -DGTest_DIR="$PWD/$dir/gtest/lib/cmake/GTest" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  # Compiled locales are in the byte order of the machine they are for, so
  # the host's do not load on a big-endian target: make its C.UTF-8 anew,
  # and the Latin-1 locale that ANIMRATE's tests look for.
  locales=()
  if [ "$target" = s390x ]; then
    if [ ! -d "$dir/locale/en_US.ISO-8859-1" ]; then
      mkdir -p "$dir/locale"
      localedef --big-endian -c -i C -f UTF-8 "$dir/locale/C.utf8"
      localedef --big-endian -c -i en_US -f ISO-8859-1 "$dir/locale/en_US.ISO-8859-1"
    fi
    locales=(env LOCPATH="$PWD/$dir/locale")
  fi
  # Tests labelled no-cross say where they are declared why they cannot run
  # here, as debian/rules leaves them out of a cross build's tests. The whole
  # log is shown when a test fails; else only its summary.
  log=$dir/ctest.log
  if ! "${locales[@]}" ctest --test-dir "$dir" --output-on-failure -LE no-cross \
    --timeout 600 -j "$jobs" >"$log" 2>&1; then
    sed "s/^/$target: /" "$log"
    exit 1
  fi
  grep -E 'tests passed|\(Skipped\)$' "$log" | sed "s/^/$target: /"
  same_output_as_host "$dir" "$target"
done
