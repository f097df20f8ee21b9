#!/usr/bin/env bash
# The packages cross-built for arm64 as Debian's cross builders make them:
# the cross compiler, the build dependencies for arm64 (the cross profile,
# the tests' libraries among them), and dpkg-buildpackage -aarm64 -Pcross
# as a user who is not root, the tests built but not run (nocheck in
# DEB_BUILD_OPTIONS), with no emulator, so that a program of the target run
# during the build, such as a test binary asked for its list of cases,
# stops it. Then every package is there, each program in them and the test
# binaries aarch64 executables, and none of them runs here.
# Run as root in a clean chroot of the build machine's Debian (amd64), with
# the tree in /build/biotessa; what it installs stays in that chroot.
# Usage: cross_package_test.sh JOBS
set -euo pipefail
jobs=$1
. "$(dirname "$0")/common.sh"
cd /build/biotessa

dpkg --add-architecture arm64
{ apt-get update -qq && apt-get install -y -qq --no-install-recommends crossbuild-essential-arm64 file &&
  apt-get build-dep -y -qq -a arm64 -P cross ./; } || setup_failed "apt could not install the cross build's tools"
id -u builder >/dev/null 2>&1 || useradd --home-dir /build builder
chown -R builder: /build
runuser -u builder -- env HOME=/build DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  dpkg-buildpackage -aarm64 -Pcross -us -uc -b >/build/cross.log 2>&1 ||
  fail "the arm64 cross build failed:"$'\n'"$(tail -60 /build/cross.log)"

# aarch64 FILE WHAT: FILE is an aarch64 executable that cannot run here.
aarch64() {
  local what status=0
  what=$(file -b "$1")
  case "$what" in
    *"ELF 64-bit LSB pie executable, ARM aarch64"*) ;;
    *) fail "$2 is not an aarch64 executable: $what" ;;
  esac
  # This machine cannot execute it (126), so nothing in the build ran a
  # program of the target; where it can, an emulator is registered with the
  # kernel, and the build proved nothing.
  "$1" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" = 126 ] || fail "$2 ran on the build machine (status $status): an emulator is registered"
}
# The tests were built: the build had a test list to make and did not run them for it.
for t in cellrun/cellrun_random_test cellview/cellview_graphics_test animrate/animrate_speed_test; do
  aarch64 "obj-aarch64-linux-gnu/$t" "the test binary $t"
done

version=$(dpkg-parsechangelog -S Version)
check=/build/cross-check
mkdir -p "$check"
for p in cellrun cellview animrate biotessa; do
  arch=arm64
  [ "$p" != biotessa ] || arch=all
  deb=/build/${p}_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $(basename "$deb") from the cross build"
  dpkg-deb -x "$deb" "$check"
done
for f in cellrun cellview ANIMRATE; do
  aarch64 "$check/usr/bin/$f" "$f"
done
echo "cross build passed: the four packages for arm64 with the tests built, each program an aarch64 executable"
