#!/usr/bin/env bash
# Copies the source tree as a clean clone of it would hold it into DEST (made
# here, under the caller's umask): in a git checkout the files git tracks,
# as they are in the working tree, and the new ones it does not ignore, so
# that uncommitted work is tested too; elsewhere every file but the builds.
# Usage: export_tree.sh SOURCE_DIR DEST
set -euo pipefail
src=$1 dest=$2
mkdir -p "$dest"
cd "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A tracked file deleted in the working tree is left out, as it will be.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
    done
else
  find . -mindepth 1 \( -path './build*' -type d -o -path ./.git \) -prune -o ! -type d -print0
fi | tar --null -T - -cf - | tar -xf - --no-same-owner --no-same-permissions -C "$dest"
