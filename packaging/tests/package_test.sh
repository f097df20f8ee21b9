#!/usr/bin/env bash
# The Debian packages as dpkg-buildpackage makes them from a clean copy of
# the source: once under umask 0077 with the tests run in dh_auto_test, once
# under umask 0002 with the nocheck profile (no test library needed, no test
# run). lintian is silent on either's .changes, source and binaries, at
# every level but the experimental one (lintian_check.sh). Both builds give
# the same files with the same modes and owners; the terminal programs'
# packages depend on the C and C++ libraries alone, the viewer's besides on
# SDL (and X11 and Wayland's client library, which SDL brings anyway), none
# recommends anything, and biotessa depends on the three; each ships in
# /usr/share/doc only its copyright file and compressed changelog; no
# program keeps a .comment section; and the programs run from the unpacked
# packages.
# Usage: package_test.sh SOURCE_DIR WORK_DIR JOBS
set -euo pipefail
src=$(cd "$1" && pwd) jobs=$3
rm -rf "$2"
mkdir -p "$2"
work=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)

# build UMASK NAME [DPKG-BUILDPACKAGE OPTIONS...]: the packages in $work/NAME.
build() {
  local mask=$1 name=$2; shift 2
  (
    umask "$mask"
    bash "$here/export_tree.sh" "$src" "$work/$name/biotessa"
    cd "$work/$name/biotessa"
    # As in a used clone: a build folder and the README's recording in it.
    mkdir build-run && touch build-run/CMakeCache.txt build-run/out.bin
    dpkg-buildpackage -us -uc -J"$jobs" "$@" >../build.log 2>&1
  ) || fail "dpkg-buildpackage under umask $mask failed:"$'\n'"$(tail -60 "$work/$name/build.log")"
  bash "$here/lintian_check.sh" "$work/$name/biotessa_${version}_${arch}.changes" \
    >"$work/$name/lintian.log" 2>&1 || fail "lintian on the $name build:"$'\n'"$(cat "$work/$name/lintian.log")"
}
build 0077 checked
DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" build 0002 nocheck -Pnocheck

grep -q '^100% tests passed' "$work/checked/build.log" || fail "dh_auto_test ran no tests"
! tar -tf "$work/checked/biotessa_$version.tar.xz" | grep -q '/build-run/' ||
  fail "the source package holds the build folder build-run/"
! grep -q 'tests passed' "$work/nocheck/build.log" || fail "the nocheck build ran the tests"

packages=(cellrun animrate cellview biotessa)
deb() { ls "$work/$1/${2}_${version}_"*.deb; }

# What each package holds, with modes and owners; dates aside.
contents() { dpkg-deb -c "$1" | awk '{ print $1, $2, $6 }'; }
for p in "${packages[@]}"; do
  a=$(contents "$(deb checked "$p")") b=$(contents "$(deb nocheck "$p")")
  [ "$a" = "$b" ] || fail "$p differs between umask 0077 and 0002:"$'\n'"$(diff <(echo "$a") <(echo "$b"))"
  odd=$(grep -vE '^(drwxr-xr-x|-rw-r--r--) root/root |^-rwxr-xr-x root/root \./usr/bin/' <<<"$a" || true)
  [ -z "$odd" ] || fail "$p has modes or owners other than Debian's:"$'\n'"$odd"
  docs=$(grep -o "\./usr/share/doc/$p/.*" <<<"$a" | grep -v '/$' | sort | tr '\n' ' ')
  [ "$docs" = "./usr/share/doc/$p/changelog.gz ./usr/share/doc/$p/copyright " ] ||
    fail "$p's documentation: $docs"
done

# depends_only PACKAGE NEEDED ALLOWED: Depends names every package in NEEDED
# and none outside NEEDED and ALLOWED (version constraints aside).
depends_only() {
  local names
  names=$(dpkg-deb -f "$(deb checked "$1")" Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g' | sort)
  for n in $2; do grep -qx "$n" <<<"$names" || fail "$1 does not depend on $n: $names"; done
  for n in $names; do
    tr ' ' '\n' <<<"$2 $3" | grep -qxF -- "$n" || fail "$1 depends on $n, which it should not"
  done
}
cxx="libc6 libgcc-s1 libstdc++6"
depends_only cellrun libc6 "$cxx"
depends_only animrate libc6 "$cxx"
# Xlib and libwayland-client, which it calls to tell a lost display, come with SDL anyway.
depends_only cellview "libc6 libsdl2-2.0-0" "$cxx libx11-6 libwayland-client0"
depends_only biotessa "cellrun animrate cellview" ""
# None recommends anything: the plugin that draws the viewer's frame on
# Wayland compositors that leave it to the client comes as libdecor's own
# recommendation (SDL depends on libdecor), the desktop's choice of plugin.
for p in cellrun animrate cellview biotessa; do
  recommends=$(dpkg-deb -f "$(deb checked "$p")" Recommends)
  [ -z "$recommends" ] || fail "$p recommends \"$recommends\""
done

root=$work/root
for p in cellrun animrate cellview; do dpkg-deb -x "$(deb checked "$p")" "$root"; done
bin=$root/usr/bin
for f in cellrun cellview ANIMRATE; do
  if readelf -S "$bin/$f" | grep -q '\.comment'; then fail "$f keeps a .comment section"; fi
  [ -f "$root/usr/share/man/man1/$f.1.gz" ] || fail "$f.1.gz missing from the packages"
done

# cellrun piped to a file: steps 0 to 3, one picture each.
"$bin/cellrun" 0.5 0.3 4 </dev/null >"$work/run.txt" || fail "cellrun status $?"
[ "$(grep -c '^Result at T=' "$work/run.txt")" = 4 ] || fail "cellrun did not record 4 pictures"

# ANIMRATE on a 128-byte FLI header (type AF11) whose speed becomes 7.
mkdir "$work/anim"
{ head -c 4 /dev/zero; printf '\x11\xaf'; head -c 10 /dev/zero; printf '\x05\x00'; head -c 110 /dev/zero; } \
  >"$work/anim/WALK.FLI"
(cd "$work/anim" && "$bin/ANIMRATE" /S7 walk) >"$work/anim.txt" || fail "ANIMRATE status $?"
grep -q '^Setting WALK.FLI to speed 7$' "$work/anim.txt" || fail "ANIMRATE said: $(cat "$work/anim.txt")"
[ "$(od -An -tu2 -j16 -N2 "$work/anim/WALK.FLI" | tr -d ' ')" = 7 ] || fail "speed not written"

# cellview without a display: its failure line and status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$bin/cellview" >"$work/view.txt" 2>/dev/null ||
  status=$?
[ "$status" = 1 ] || fail "cellview status $status"
head -c 24 "$work/view.txt" | grep -q '^ Graphics System Error: ' || fail "cellview said: $(cat "$work/view.txt")"
echo "package test passed: $(cd "$work/checked" && ls ./*.deb | wc -l) .deb files, lintian clean, alike under umask 0077 and 0002"
