#!/usr/bin/env bash
# Each manual page renders at 80 columns without a warning, with the sections a user looks for.
# Usage: manpage_test.sh VERSION PAGE...
set -euo pipefail
. "$(dirname "$0")/common.sh"
version=$1; shift
command -v man >/dev/null || skip "needs man (Debian package man-db), not found on PATH"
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
