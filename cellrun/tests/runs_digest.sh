#!/usr/bin/env bash
# The digest of cellrun's plain-text output for a table of argument sets, a
# line each: builds whose digests are equal give the same runs to the last
# draw. The table holds the default run and sets that take other paths:
# few and many links, many removal passes of few and of many cells, and a
# run of the most steps there are, which meets every way of sorting and
# drawing a composition that the runs take.
# Usage: runs_digest.sh CELLRUN
set -euo pipefail
cellrun=$1
runs=(
  ""
  "0.8"
  "abc 0.1 50"
  "nan nan nan"
  "1e30 1e30 3"
  "1 1 400"
  "1 0 40"
  "0 1 40"
  "0x1p-1 1e-45 +20"
  "0.6 0.2 100"
  "0.05 0.9 300"
  "0.05 0.95 300"
  "0.9 0.9 3000"
  "0.02 0.02 2000"
  "-1 2 300"
  "0.5 0.3 32767"
)
for args in "${runs[@]}"; do
  # shellcheck disable=SC2086 # the sets are split into words on purpose
  echo "$("$cellrun" $args </dev/null | sha256sum | cut -d' ' -f1) ${args:-(no arguments)}"
done
