#!/usr/bin/env bash
# doc/testing.md's table of the test command's phases names them in the
# order of build.sh's table PHASES, each once, none left out.
# Usage: phase_table_test.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
src=$1
in_build_sh=$(sed -n "/^PHASES='$/,/^'$/p" "$src/build.sh" | awk 'NF > 1 { print $1 }')
# A row's first cell holds one phase or several, each in backquotes.
in_doc=$(sed -n '/^| phase | what |/,/^| all |/p' "$src/doc/testing.md" | sed '1,2d;$d' |
  cut -d'|' -f2 | grep -o '`[a-z0-9_]*`' | tr -d '`')
[ -n "$in_build_sh" ] || fail "no table PHASES in build.sh"
[ "$in_doc" = "$in_build_sh" ] ||
  fail "doc/testing.md's phases differ from build.sh's PHASES (< build.sh, > doc):"$'\n'"$(diff <(echo "$in_build_sh") <(echo "$in_doc"))"
echo "phase table test passed: $(wc -l <<<"$in_build_sh") phases, in build.sh's order"
