#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the Debian package, unpacks
# it into a scratch root and runs each program from there.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# cmake --install: the programs, their manual pages, and nothing else outside share/doc/biotessa.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort) > "$work/installed"
expected=$(printf '%s\n' ./bin/ANIMRATE ./bin/cellrun ./bin/cellview \
  ./share/man/man1/ANIMRATE.1 ./share/man/man1/cellrun.1 ./share/man/man1/cellview.1 | sort)
others=$(grep -v '^./share/doc/biotessa/' "$work/installed" || true)
[ "$others" = "$expected" ] || fail "installed files differ:"$'\n'"$others"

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

root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
for f in cellrun cellview ANIMRATE; do [ -x "$bin/$f" ] || fail "$f missing from the package"; done
for f in cellrun cellview ANIMRATE; do
  [ -f "$root/usr/share/man/man1/$f.1" ] || fail "$f.1 missing from the package"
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
