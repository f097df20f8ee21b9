#!/usr/bin/env bash
# Two builds of one source, a few seconds apart, give byte for byte the same
# gzipped manual pages, dated by SOURCE_DATE_EPOCH.
# Usage: reproducible_pages_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/common.sh"

export SOURCE_DATE_EPOCH=1700000000 # 2023-11-14
for b in one two; do
  [ "$b" = two ] && sleep 1.1 # so that a time stamp in a file would differ
  cmake -S "$src" -B "$work/$b" -DBUILD_TESTING=OFF >/dev/null || setup_failed "configure $b"
  cmake --build "$work/$b" --target manpages >/dev/null || setup_failed "build $b"
done

for f in cellrun.1.gz cellview.1.gz ANIMRATE.1.gz; do
  cmp "$work/one/packaging/$f" "$work/two/packaging/$f" || fail "$f differs between two builds"
done
for page in cellrun cellview ANIMRATE; do
  th=$(gzip -dc "$work/one/packaging/$page.1.gz" | grep '^\.TH')
  # Newer scdoc escapes the date's hyphens (2023\-11\-14).
  grep -qE '"2023\\?-11\\?-14"' <<<"$th" || fail "$page is not dated by SOURCE_DATE_EPOCH: $th"
done
echo "reproducible pages test passed"
