#!/usr/bin/env bash
# hardening-check on the three programs: stack protector, fortified calls,
# PIE, full RELRO with immediate binding.
# Usage: hardening_check.sh CXX_COMPILER_ID CELLRUN CELLVIEW ANIMRATE
set -euo pipefail
compiler=$1 cellrun=$2 cellview=$3 animrate=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check PROGRAM [OPTION...]
check() {
  local program=$1; shift
  # Control-flow protection (IBT/SHSTK) is not asked for: Debian 12's own C
  # start files lack its marks, so no program linked there can carry them.
  hardening-check --nocfprotection "$@" "$program" >"$work/report" ||
    { echo "FAIL: hardening-check $program:"; cat "$work/report"; exit 1; }
}

check "$cellrun"
# Fortification shows only as calls to glibc's checked functions. Every call
# of ANIMRATE that glibc could check has a size that the compiler either
# proves safe or cannot know (at level 3 too), so none is linked, and
# hardening-check takes that for "only unprotected functions"; cellrun,
# built with the same flags, shows them. Clang 14 does not fortify glibc's
# printf family (its wrappers need a GCC builtin), which leaves cellview
# with no checked call either.
check "$animrate" --nofortify
if [ "$compiler" = GNU ]; then check "$cellview"; else check "$cellview" --nofortify; fi
