#!/usr/bin/env bash
# The packages cross-built for arm64 as Debian's cross builders make them:
# the cross compiler, the build dependencies for arm64 (the cross and
# nocheck profiles), and dpkg-buildpackage -aarm64 as a user who is not
# root, with no emulator, so that a program of the target run during the
# build stops it. Then every package is there, each program in them an
# aarch64 executable, and none of them runs here.
# Run as root in a clean chroot of the build machine's Debian (amd64), with
# the tree in /build/biotessa; what it installs stays in that chroot.
# Usage: cross_package_test.sh JOBS
set -euo pipefail
jobs=$1
. "$(dirname "$0")/common.sh"
cd /build/biotessa

dpkg --add-architecture arm64
{ apt-get update -qq && apt-get install -y -qq --no-install-recommends crossbuild-essential-arm64 file &&
  apt-get build-dep -y -qq -a arm64 -P cross,nocheck ./; } || setup_failed "apt could not install the cross build's tools"
id -u builder >/dev/null 2>&1 || useradd --home-dir /build builder
chown -R builder: /build
runuser -u builder -- env HOME=/build DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  dpkg-buildpackage -aarm64 -Pcross,nocheck -us -uc -b >/build/cross.log 2>&1 ||
  fail "the arm64 cross build failed:"$'\n'"$(tail -60 /build/cross.log)"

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
  program=$check/usr/bin/$f
  what=$(file -b "$program")
  case "$what" in
    *"ELF 64-bit LSB pie executable, ARM aarch64"*) ;;
    *) fail "$f is not an aarch64 executable: $what" ;;
  esac
  # This machine cannot execute it (126), so nothing in the build ran a
  # program of the target; where it can, an emulator is registered with the
  # kernel, and the build proved nothing.
  status=0
  "$program" </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" = 126 ] || fail "$f ran on the build machine (status $status): an emulator is registered"
done
echo "cross build passed: the four packages for arm64, each program an aarch64 executable"
