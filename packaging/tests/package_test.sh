#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the Debian package, unpacks
# it into a scratch root and runs each program from there; lintian finds no
# error or warning in the package, and hardening-check passes every program.
# Usage: package_test.sh BUILD_DIR VERSION MAINTAINER CXX_COMPILER_ID
set -euo pipefail
build=$1 version=$2 maintainer=$3 compiler=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# cmake --install: the programs, their gzipped manual pages, the README, the
# copyright file and the changelog, and nothing else.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort)
expected=$(printf '%s\n' ./bin/ANIMRATE ./bin/cellrun ./bin/cellview \
  ./share/man/man1/ANIMRATE.1.gz ./share/man/man1/cellrun.1.gz ./share/man/man1/cellview.1.gz \
  ./share/doc/biotessa/README.md ./share/doc/biotessa/copyright \
  ./share/doc/biotessa/changelog.gz | sort)
[ "$installed" = "$expected" ] || fail "installed files differ:"$'\n'"$installed"

b="$work/prefix/bin"
bash "$(dirname "$0")/hardening_check.sh" "$compiler" "$b/cellrun" "$b/cellview" "$b/ANIMRATE" ||
  fail "the installed programs are not hardened"

# The changelog's latest entry is this version.
top=$(gzip -dc "$work/prefix/share/doc/biotessa/changelog.gz" | head -1)
[ "$top" = "biotessa ($version) unstable; urgency=medium" ] || fail "changelog begins: $top"

# The package: one .deb, named by the version and the architecture.
arch=$(dpkg --print-architecture)
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack failed"
deb="$work/pkg/biotessa_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/pkg")"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libsdl2; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "no long description"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"

# What Debian's own checker says of the package: no error and no warning.
# (It reminds root that it need not run as root; that line is no finding.)
lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
  fail "lintian:"$'\n'"$(grep -v '^running with root privileges' "$work/lintian")"

root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
for f in cellrun cellview ANIMRATE; do [ -x "$bin/$f" ] || fail "$f missing from the package"; done
for f in cellrun cellview ANIMRATE; do
  [ -f "$root/usr/share/man/man1/$f.1.gz" ] || fail "$f.1.gz missing from the package"
done

# cellrun piped to a file: steps 0 to 3, one picture each, each ending in an empty line.
"$bin/cellrun" 0.5 0.3 4 </dev/null >"$work/run.txt" || fail "cellrun status $?"
[ "$(grep -c '^Result at T=' "$work/run.txt")" = 4 ] || fail "cellrun did not record 4 pictures"
grep -q '^Result at T=  3$' "$work/run.txt" || fail "cellrun's last picture is not step 3"

# ANIMRATE on a fixture: a 128-byte FLI header (type AF11) whose speed becomes 7.
mkdir "$work/anim"
python3 - "$work/anim/WALK.FLI" <<'PY'
import sys, struct
h = bytearray(range(128))
h[4:6] = struct.pack('<H', 0xAF11)
h[16:18] = struct.pack('<H', 5)
open(sys.argv[1], 'wb').write(bytes(h) + b'frames')
PY
(cd "$work/anim" && "$bin/ANIMRATE" /S7 walk) >"$work/anim.txt" || fail "ANIMRATE status $?"
grep -q '^Setting WALK.FLI to speed 7$' "$work/anim.txt" || fail "ANIMRATE said: $(cat "$work/anim.txt")"
[ "$(od -An -tu2 -j16 -N2 "$work/anim/WALK.FLI" | tr -d ' ')" = 7 ] || fail "speed not written"

# cellview without a display: its failure line and status 1.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin/cellview" >"$work/view.txt" 2>/dev/null
status=$?
set -e
[ "$status" = 1 ] || fail "cellview status $status"
head -c 24 "$work/view.txt" | grep -q '^ Graphics System Error: ' || fail "cellview said: $(cat "$work/view.txt")"
echo "package test passed"
