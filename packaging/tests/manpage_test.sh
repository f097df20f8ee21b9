#!/usr/bin/env bash
# Each manual page renders at 80 columns without a warning, with the sections a user looks for.
# It needs man-db's man (for --warnings) and col; without them it is
# skipped (77), naming what is missing.
# Usage: manpage_test.sh VERSION PAGE...
set -euo pipefail
. "$(dirname "$0")/common.sh"
man_help=$(man --help 2>&1 || true)
grep -q -- --warnings <<<"$man_help" && command -v col >/dev/null ||
  skip "needs man-db's man, which has --warnings, and col (bsdextrautils); found: man $(command -v man || echo none), col $(command -v col || echo none)"
version=$1; shift
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then echo "FAIL: $page: $warnings"; status=1; fi
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLE; do
    grep -q "^$section" <<<"$text" || { echo "FAIL: $page has no $section section"; status=1; }
  done
  grep -q "biotessa $version" <<<"$text" || { echo "FAIL: $page does not carry version $version"; status=1; }
  # Counted in characters, not bytes: groff 1.23 hyphenates with U+2010, three
  # bytes in UTF-8. Leaving out the continuation bytes counts each character once.
  long=$(LC_ALL=C awk '{ s = $0; gsub(/[\200-\277]/, "", s); if (length(s) > 80) print }' <<<"$text")
  [ -z "$long" ] || { echo "FAIL: $page has lines over 80 columns:"$'\n'"$long"; status=1; }
done
[ $status = 0 ] && echo "manual page test passed"
exit $status
