#!/usr/bin/env bash
# The package as Debian's build machines make it, in clean chroots of
# Debian 13 (trixie) and unstable (sid), side by side: apt-get build-dep
# as root, dpkg-buildpackage with its tests as a user who is not root,
# lintian of that release on the .changes (lintian_check.sh), and the
# autopkgtests of debian/tests on the built packages (the null runner,
# inside the chroot).
# In a third chroot, of Debian 13, beside them, the README's first command
# from a fresh copy of the tree; in a fourth, also beside them, the packages
# cross-built for arm64 (cross_package_test.sh).
#
# The pristine chroots (mmdebstrap, minbase, from the Debian mirror that
# this machine's apt uses) are kept in /var/cache/biotessa/chroots and the
# packages apt fetched into them in /var/cache/biotessa/apt, so a second run
# downloads little; a chroot missing, or older than a week, is made anew.
# Each run works in copies of them, removed at the end. Run as root.
# Usage: chroot_test.sh SOURCE_DIR LOG_DIR JOBS
set -euo pipefail
shopt -s inherit_errexit
src=$(cd "$1" && pwd) jobs=$3
mkdir -p "$2"
logs=$(cd "$2" && pwd)
# The logs belong to whoever owns their folder, not to root.
trap 'chown -R --reference="$logs" "$logs"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
cache=/var/cache/biotessa
[ "$(id -u)" -eq 0 ] || setup_failed "the chroots need root"
# Where no mount namespace can be made (a container without CAP_SYS_ADMIN)
# no chroot can be set up; the phase says so and ends, the others having run.
if ! unshare --mount --propagation unchanged true 2>/dev/null; then
  echo "chroot test left out: this machine allows no mount namespace (unshare --mount fails)," \
    "as in a container without CAP_SYS_ADMIN; every other phase ran"
  exit 0
fi

# The mirror of this machine's Debian archive, as apt knows it.
mirror() {
  apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' | sort -u | head -1
}

# pristine SUITE: the path of SUITE's pristine chroot, made if missing or old.
pristine() {
  local suite=$1 dir=$cache/chroots/$1 url
  mkdir -p "$cache/chroots" "$cache/apt/$suite"
  (
    flock 9
    if [ ! -d "$dir" ] || [ -n "$(find "$dir" -maxdepth 0 -mtime +6)" ]; then
      url=$(mirror)
      [ -n "$url" ] || setup_failed "apt knows no Debian mirror here (apt-get update first)"
      rm -rf "$dir" "$dir.new"
      # Signatures are checked; their expiry date is not, since a mirror
      # kept at a fixed date serves an unstable whose Release has expired.
      mmdebstrap --variant=minbase --mode=root --quiet \
        --aptopt='Acquire::Check-Valid-Until "false"' \
        "$suite" "$dir.new" "deb $url $suite main" </dev/null >&2 ||
        setup_failed "mmdebstrap could not make the $suite chroot"
      touch "$dir.new"
      mv "$dir.new" "$dir"
    fi
  ) 9>"$cache/chroots/.$suite.lock"
  echo "$dir"
}

# The mounts of in_root stay in its namespace once the mount they are made
# under is private there. That is /, unless / is no mount point, as in a
# plain chroot: then each root is bound on itself (undone at the end) to be
# the mount made private.
if mountpoint -q /; then own_mount=false; else own_mount=true; fi

# in_root ROOT SUITE COMMAND...: COMMAND as root in the chroot ROOT, with
# /proc, /dev, a fresh /dev/shm and SUITE's package cache (or the part's
# own, apt_cache) mounted in a mount namespace of its own, so that nothing stays mounted when it ends; the
# environment is that of env -i, in the C locale, with no standard input.
in_root() {
  local root=$1 suite=$2 top=/; shift 2
  if $own_mount; then top=$root; fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  unshare --mount --pid --fork --propagation unchanged \
    bash -c 'top=$1 root=$2 debs=$3; shift 3
      mount --make-rprivate "$top" && mount -t proc proc "$root/proc" &&
      mount --rbind /dev "$root/dev" && mount -t tmpfs -o mode=1777 shm "$root/dev/shm" &&
      mount --bind "$debs" "$root/var/cache/apt/archives" &&
      exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C \
        DEBIAN_FRONTEND=noninteractive "$@"' \
    _ "$top" "$root" "${apt_cache:-$cache/apt/$suite}" "$@" </dev/null
}

# as_builder ROOT SUITE COMMAND...: COMMAND as the chroot's user builder in /build/biotessa.
as_builder() {
  local root=$1 suite=$2; shift 2
  in_root "$root" "$suite" runuser -u builder -- env HOME=/build \
    DEB_BUILD_OPTIONS="parallel=$jobs" BIOTESSA_WERROR=ON sh -c 'cd /build/biotessa && exec "$@"' _ "$@"
}

# fresh SUITE: in root a copy of SUITE's pristine chroot, up to date, with
# the tree in /build/biotessa; roots, removed at the end, lists it.
fresh() {
  local suite=$1 dir
  root=$(mktemp -d "$cache/run.XXXXXX")
  roots+=("$root")
  if $own_mount; then mount --bind "$root" "$root"; fi
  dir=$(pristine "$suite")
  cp -a "$dir/." "$root"
  in_root "$root" "$suite" sh -c 'apt-get update -qq && apt-get dist-upgrade -y -qq'
  mkdir -p "$root/build"
  bash "$here/export_tree.sh" "$src" "$root/build/biotessa"
}

# begin_part NAME: the part holds its package cache (another run on this
# machine waits for it), and its chroots are removed when it ends.
begin_part() {
  local asked=$SECONDS
  mkdir -p "$cache/apt"
  exec 8>"$cache/apt/.$1.lock"
  flock 8
  echo "$1: waited $((SECONDS - asked)) s for its package cache"
  roots=()
  trap 'for r in "${roots[@]}"; do if $own_mount; then umount "$r" || true; fi; rm -rf "$r"; done' EXIT
}

# package SUITE: the package built, checked and tested in a fresh SUITE chroot.
package() {
  local suite=$1 root
  fresh "$suite"
  # Besides what the build needs, what cellview's window tests also run
  # under where they find it, so that each is tried on that release's SDL too.
  in_root "$root" "$suite" sh -c 'useradd --home-dir /build builder &&
    chown -R builder: /build && cd /build/biotessa &&
    apt-get build-dep -y -qq ./ && apt-get install -y -qq --no-install-recommends lintian autopkgtest "$@"' \
    _ "${WINDOW_TEST_PACKAGES[@]}"
  as_builder "$root" "$suite" dpkg-buildpackage -us -uc
  # lintian reminds root that it need not run as root; it runs as builder.
  as_builder "$root" "$suite" sh -c 'bash packaging/tests/lintian_check.sh ../biotessa_*.changes'
  in_root "$root" "$suite" sh -c 'autopkgtest --output-dir /build/autopkgtest \
    /build/biotessa_*.changes -- null'
  # The package cache keeps only what the archive still has.
  in_root "$root" "$suite" apt-get autoclean -qq
}

trixie() {
  begin_part trixie
  package trixie
}
sid() {
  begin_part sid
  package sid
}

# cross: the packages cross-built for arm64 in a fresh Debian 13, with a
# package cache of its own, as it runs beside the trixie part.
cross() {
  local root
  begin_part cross
  apt_cache=$cache/apt/trixie-arm64
  mkdir -p "$apt_cache"
  fresh trixie
  in_root "$root" trixie bash /build/biotessa/packaging/tests/cross_package_test.sh "$jobs"
  in_root "$root" trixie apt-get autoclean -qq
}

# first_command: the README's first command, as root on a fresh Debian 13.
# Its package cache is its own, so that it runs beside the trixie part
# (apt locks the cache it uses).
first_command() {
  local root
  begin_part first_command
  apt_cache=$cache/apt/trixie-first
  mkdir -p "$apt_cache"
  fresh trixie
  in_root "$root" trixie sh -c 'cd /build/biotessa && ./build.sh run' >"$logs/first-command.out"
  grep -q 'Result at T=' "$logs/first-command.out" || fail "./build.sh run drew no picture"
}

# The parts side by side, each logging to its own file; on a small machine
# one after the other, as side by side each would starve the other's window
# tests.
rm -f "$logs"/*.log "$logs/times"
at_once=4
[ "$jobs" -ge "$MANY_CORES" ] || at_once=1
FAILED=()
pool "$at_once" "$logs" trixie sid cross first_command
times_table "$logs"
[ ${#FAILED[@]} -eq 0 ] || exit 1
echo "chroot test passed: the package in trixie and sid, the README's first command in trixie, the arm64 cross build"
