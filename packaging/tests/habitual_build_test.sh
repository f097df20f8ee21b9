#!/usr/bin/env bash
# The habitual build of the source as a release tarball or another
# distribution holds it (a copy without debian/ and .git) on a machine
# without GoogleTest and Google Benchmark (hidden from CMake here):
# configure says in one line which Debian packages the tests need, and the
# programs build and install, their manual pages of the project's version;
# asked for with -DBUILD_TESTING=ON, GoogleTest stays required and Google
# Benchmark does not. Runs from such a copy too.
# Usage: habitual_build_test.sh SOURCE_DIR VERSION
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/common.sh"
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
src=$work/biotessa version=$2
bash "$(dirname "$0")/export_tree.sh" "$1" "$src"
rm -rf "$src/debian"

cmake -S "$src" -B "$work/b" "${hide[@]}" >"$work/configure.log" 2>&1 ||
  fail "configure failed:"$'\n'"$(cat "$work/configure.log")"
said=$(grep -c 'libgtest-dev libbenchmark-dev' "$work/configure.log" || true)
[ "$said" = 1 ] || fail "configure did not name the packages in one line:"$'\n'"$(cat "$work/configure.log")"
cmake --build "$work/b" -j 4 >"$work/build.log" 2>&1 || fail "build failed:"$'\n'"$(tail -30 "$work/build.log")"
DESTDIR="$work/root" cmake --install "$work/b" >/dev/null || fail "install failed"
for p in cellrun cellview ANIMRATE; do
  [ -x "$work/root/usr/local/bin/$p" ] || fail "$p was not installed"
  gzip -dc "$work/root/usr/local/share/man/man1/$p.1.gz" | grep -q "biotessa $version" ||
    fail "the manual page of $p does not carry version $version"
done
extra=$(find "$work/b" -type f \( -name '*_test' -o -name '*_bench' \) | head -3)
[ -z "$extra" ] || fail "tests were built without their libraries:"$'\n'"$extra"

if cmake -S "$src" -B "$work/asked" -DBUILD_TESTING=ON "${hide[@]}" >"$work/asked.log" 2>&1; then
  fail "-DBUILD_TESTING=ON configured without GoogleTest"
fi
grep -q GTest "$work/asked.log" || fail "-DBUILD_TESTING=ON failed but not on GTest:"$'\n'"$(cat "$work/asked.log")"
# GoogleTest is here, as this test runs: without Google Benchmark the tests
# are built all the same.
cmake -S "$src" -B "$work/no-bench" -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$work/no-bench.log" 2>&1 ||
  fail "-DBUILD_TESTING=ON stopped without Google Benchmark:"$'\n'"$(cat "$work/no-bench.log")"
grep -q 'Building without the benchmarks: they need the Debian packages libbenchmark-dev' \
  "$work/no-bench.log" || fail "configure did not say the benchmarks are left out:"$'\n'"$(cat "$work/no-bench.log")"
echo "habitual build test passed"
