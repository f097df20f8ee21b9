#!/usr/bin/env bash
# hardening-check on the three programs: stack protector, fortified calls,
# PIE, full RELRO with immediate binding.
# Usage: hardening_check.sh CXX_COMPILER_ID CELLRUN CELLVIEW ANIMRATE
set -euo pipefail
compiler=$1 cellrun=$2 cellview=$3 animrate=$4

# check PROGRAM [nofortify]: each property the build asks for reads "yes".
# Only those lines are read, not hardening-check's status: each release's
# hardening-check looks for more (stack clash, control-flow and branch
# protection), which the build does not ask for and Debian 12's own C start
# files could not carry.
check() {
  local program=$1 report wanted property
  report=$(hardening-check "$program" 2>&1 || true)
  wanted=("Position Independent Executable" "Stack protected" "Read-only relocations"
          "Immediate binding")
  [ "${2:-}" = nofortify ] || wanted+=("Fortify Source functions")
  for property in "${wanted[@]}"; do
    grep -q "^ *$property: yes" <<<"$report" ||
      { echo "FAIL: hardening-check $program: $property:"; echo "$report"; exit 1; }
  done
}

check "$cellrun"
# Fortification shows only as calls to glibc's checked functions. Every call
# of ANIMRATE that glibc could check has a size that the compiler either
# proves safe or cannot know (at level 3 too), so none is linked, and
# hardening-check takes that for "only unprotected functions"; cellrun,
# built with the same flags, shows them. Clang 14 does not fortify glibc's
# printf family (its wrappers need a GCC builtin), which leaves cellview
# with no checked call either.
check "$animrate" nofortify
if [ "$compiler" = GNU ]; then check "$cellview"; else check "$cellview" nofortify; fi
