#!/usr/bin/env bash
# Builds the programs (without the tests) in every build type with GCC and
# with Clang, warnings as errors: Debug, Release, RelWithDebInfo, MinSizeRel,
# and None with Debian's flags from dpkg-buildflags. CMake takes no CPPFLAGS,
# so they go in with CXXFLAGS, as Debian's package builds pass them. (The C
# flags do not matter: the project is C++ only.) No test library may be
# looked for and no test is built; every build's cellrun gives the same
# bytes for a table of runs; the None builds pass hardening-check; and one
# more Release build shows the user's own flags turning hardening off.
# Usage: build_types_test.sh SOURCE_DIR WORK_DIR JOBS
set -euo pipefail
src=$(cd "$1" && pwd) work=$2 jobs=$3
mkdir -p "$work"
work=$(cd "$work" && pwd)
. "$(dirname "$0")/common.sh"

# build_one COMPILER TYPE [optout]: configures and builds $work/COMPILER-TYPE[-optout],
# output in its log. optout: the user's flags turn two kinds of hardening off.
build_one() {
  local cxx=$1 type=$2 dir="$work/$1-$2${3:+-$3}" flags=()
  if [ "${3:-}" = optout ]; then
    flags=(-DCMAKE_CXX_FLAGS=-fno-stack-protector -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,lazy)
  elif [ "$type" = None ]; then
    flags=(-DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
  fi
  # The caller's own flags in the environment stay out of it. Without the
  # tests, no test library may even be looked for.
  env -u CXXFLAGS -u LDFLAGS -u CPPFLAGS cmake -S "$src" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=OFF -DBIOTESSA_WERROR=ON "${flags[@]}" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$dir.log" 2>&1 && cmake --build "$dir" -j 2 >>"$dir.log" 2>&1 ||
    { echo "$cxx $type failed:"; tail -40 "$dir.log"; return 1; }
}
export -f build_one
export src work

combos=()
for cxx in g++ clang++; do
  for type in Debug Release RelWithDebInfo MinSizeRel None; do combos+=("$cxx $type"); done
done
combos+=("g++ Release optout")
printf '%s\n' "${combos[@]}" | xargs -P "$(((jobs + 1) / 2))" -L 1 bash -c 'build_one "$@"' _ ||
  fail "not every build type builds"

# Only the programs are built: no test and no benchmark.
extra=$(find "$work" -type f \( -name '*_test' -o -name '*_bench' \) | head -3)
[ -z "$extra" ] || fail "built without the tests, yet there are:"$'\n'"$extra"

# The runs are exact: the same pictures whatever the compiler and flags.
reference=$(bash "$src/cellrun/tests/runs_digest.sh" "$work/${combos[0]// /-}/cellrun/cellrun")
for combo in "${combos[@]}"; do
  sums=$(bash "$src/cellrun/tests/runs_digest.sh" "$work/${combo// /-}/cellrun/cellrun")
  [ "$sums" = "$reference" ] || fail "$combo: cellrun's runs differ from ${combos[0]}'s"
done

for id in GNU Clang; do
  dir="$work/$([ $id = GNU ] && echo g++ || echo clang++)-None"
  bash "$src/packaging/tests/hardening_check.sh" $id "$dir/cellrun/cellrun" \
    "$dir/cellview/cellview" "$dir/animrate/ANIMRATE" || fail "the None build with $id is not hardened"
done

# The user's own flags win over the hardening they name.
report=$(hardening-check "$work/g++-Release-optout/cellrun/cellrun" || true)
grep -q 'Stack protected: no' <<<"$report" || fail "-fno-stack-protector was overridden:"$'\n'"$report"
grep -q 'Immediate binding: no' <<<"$report" || fail "-z lazy was overridden:"$'\n'"$report"
grep -q 'Fortify Source functions: yes' <<<"$report" || fail "fortify went with them:"$'\n'"$report"

echo "build types test passed: ${#combos[@]} builds, every one's cellrun runs alike"
