#!/usr/bin/env bash
# cmake --install into a scratch prefix under a umask that would hide
# everything from other users: the programs, their gzipped manual pages, the
# licences, nothing else, each file with the usual mode (the directories
# take the umask, as mkdir gives them); hardening-check passes every program.
# Without hardening-check (Debian's devscripts) the test ends skipped (77)
# once the rest has passed, saying so.
# Usage: install_test.sh BUILD_DIR CXX_COMPILER_ID
set -euo pipefail
build=$1 compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/common.sh"

(umask 0077 && cmake --install "$build" --prefix "$work/prefix" >/dev/null)
installed=$(cd "$work/prefix" && find . -type f -printf '%M %p\n' | sort -k2)
expected=$(sort -k2 <<'EOF_LIST'
-rwxr-xr-x ./bin/ANIMRATE
-rwxr-xr-x ./bin/cellrun
-rwxr-xr-x ./bin/cellview
-rw-r--r-- ./share/doc/biotessa/LICENSE
-rw-r--r-- ./share/doc/biotessa/LICENSE.Unicode
-rw-r--r-- ./share/man/man1/ANIMRATE.1.gz
-rw-r--r-- ./share/man/man1/cellrun.1.gz
-rw-r--r-- ./share/man/man1/cellview.1.gz
EOF_LIST
)
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"

command -v hardening-check >/dev/null ||
  skip "the files are installed as they should be; the hardening check needs hardening-check (Debian package devscripts), not found on PATH"
b="$work/prefix/bin"
bash "$(dirname "$0")/hardening_check.sh" "$compiler" "$b/cellrun" "$b/cellview" "$b/ANIMRATE" ||
  fail "the installed programs are not hardened"
echo "install test passed"
