#!/usr/bin/env bash
# Sets up a Debian 12, 13 or unstable machine for Biotessa, builds it, and
# then either runs cellrun (./build.sh run [ARGS]) or every test (./build.sh test).
# Safe to run again: it installs only what is missing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake make                  # the compiler and the build
  clang libclang-rt-dev           # the Clang builds; the sanitizer and fuzzer runtimes of its version
  libgtest-dev libbenchmark-dev   # GoogleTest, Google Benchmark
  libsdl2-dev                     # cellview's window
  libx11-dev libwayland-dev pkgconf # cellview tells a lost display through Xlib and libwayland-client
  # SDL draws the window's frame through libdecor on Wayland compositors that
  # leave it to the client (weston, GNOME); libdecor only recommends a plugin
  # to draw with, and without one the window has no title bar.
  libdecor-0-plugin-1-cairo
  console-setup-linux             # the 8 by 8 font compiled into cellview
  xvfb xdotool imagemagick        # cellview's window test: X server, keys, screenshots
  weston                          # cellview's window test: a Wayland compositor nested in its X server
  sway xwayland grim              # cellview's desktops test: a headless compositor, its X server, screenshots
  # cellview's window test: window managers (xfwm4 wants a D-Bus session),
  # keyboard layouts, key repeat, window properties
  openbox xfwm4 twm dbus-daemon x11-xkb-utils x11-xserver-utils x11-utils
  scdoc man-db                    # the manual pages, and their test renders them
  dpkg-dev debhelper build-essential # the .deb: dpkg-buildpackage, dh, dpkg-buildflags, what it checks for
  lintian devscripts              # the package checks: lintian, hardening-check
  git                             # the format check's list of tracked C++ files
  mmdebstrap                      # the clean Debian 13 and unstable chroots of the package test
  # the cross builds: Debian's cross compilers, qemu-user to run what they
  # make, GoogleTest's sources to build it for each target, and the locale
  # sources for the big-endian target's C.UTF-8 and Latin-1
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu
  qemu-user googletest locales
)
# The format check pins the formatter, since each version formats alike only
# with itself; a release that has no such package leaves the check out.
FORMATTER=clang-format-14
JOBS=$(nproc)

phase() { echo "== $*"; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }

install_missing() {
  local missing=() p sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for p in "${PACKAGES[@]}"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] || "${sudo[@]}" apt-get update -qq
  if ! installed "$FORMATTER" && apt-cache show "$FORMATTER" >/dev/null 2>&1; then
    missing+=("$FORMATTER")
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  phase "installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# build DIR [CMAKE OPTIONS...]: the options are applied each time, so an
# older build directory gets them too.
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The build that the tests use: Release, warnings as errors.
build_main() {
  build build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON
}

# The build that `run` makes in the same folder: the three programs alone,
# and a newer compiler's new warning no error, as in any user's build.
build_programs() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=OFF >/dev/null
  cmake --build build -j "$JOBS" --target cellrun cellview ANIMRATE
}

# The C++ files under version control, or all of them outside a git checkout.
cpp_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
  fi
}

check_format() {
  if ! installed "$FORMATTER"; then
    phase "the format check is left out: this release has no package $FORMATTER (Debian 12 has)"
    return 0
  fi
  phase "checking the format of the C++ files ($FORMATTER)"
  cpp_files | xargs -0 "$FORMATTER" --dry-run --Werror
}

# The package in clean Debian 13 and unstable chroots, last: the phases
# before it time windows and terminals, which a package build beside them
# on a small machine would starve. It needs root (to make the chroots, mount
# in them, install there); a contributor's run asks sudo, as the install
# step does.
chroot_tests() {
  local as=() tree status=0
  [ "$(id -u)" -eq 0 ] || as=(sudo)
  phase "the package in clean Debian 13 and unstable chroots, with lintian and autopkgtest," \
    "./build.sh run in Debian 13, and the arm64 cross build there (build-chroots/)"
  # The tree as a clean clone holds it, copied by its owner (root's git would
  # not read a contributor's checkout) to a folder outside the checkout.
  tree=$(mktemp -d)
  bash packaging/tests/export_tree.sh . "$tree"
  "${as[@]}" bash packaging/tests/chroot_test.sh "$tree" build-chroots "$JOBS" </dev/null ||
    status=$?
  rm -rf "$tree"
  return $status
}

run_tests() {
  check_format
  phase "building: Release with GCC (build/) and with Clang (build-clang/), warnings as errors"
  build_main
  build build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON
  phase "unit and end-to-end tests, in the GCC and in the Clang build"
  ctest --test-dir build --output-on-failure --timeout 300 -j "$JOBS"
  ctest --test-dir build-clang --output-on-failure --timeout 300 -j "$JOBS"
  phase "every build type with GCC and with Clang, programs only (build-types/)"
  bash packaging/tests/build_types_test.sh . build-types "$JOBS"
  phase "the same tests labelled sanitize under AddressSanitizer and UndefinedBehaviorSanitizer"
  build build-asan -DBIOTESSA_SANITIZE=ON -DBIOTESSA_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp" \
    ctest --test-dir build-asan -L sanitize --output-on-failure --timeout 300 -j "$JOBS"
  phase "fuzzing for 60 s"
  build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DBIOTESSA_FUZZ=ON
  ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 300 -j "$JOBS"
  phase "the Debian packages from a clean copy, under umask 0077 and 0002 (build-deb/)"
  bash packaging/tests/package_test.sh . build-deb "$JOBS"
  nonroot_tests
  phase "cross builds for aarch64, armhf and s390x under qemu-user (build-cross/)"
  cross/run.sh build
  chroot_tests
}

# The tests once more from a copy of the tree in a folder that only its owner
# may enter, as a user other than root: as root, a system user of its own;
# else the contributor, in a fresh folder of theirs. Tests that need root
# skip there, saying why. One build, GCC Release; the exhaustive sweeps
# only compute in memory, as phase 3 has already done with the same build.
nonroot_tests() {
  local as=() dir
  if [ "$(id -u)" -eq 0 ]; then
    local user=biotessa-test
    id -u "$user" >/dev/null 2>&1 ||
      useradd --system --user-group --create-home --home-dir /var/lib/$user --shell /usr/sbin/nologin $user
    as=(runuser -u "$user" --)
    dir=$("${as[@]}" mktemp -d "/var/lib/$user/run.XXXXXX")
    bash packaging/tests/export_tree.sh . "$dir/biotessa"
    chown -R "$user:" "$dir/biotessa"
  else
    dir=$(mktemp -d)
    bash packaging/tests/export_tree.sh . "$dir/biotessa"
  fi
  phase "the tests as $("${as[@]}" id -un), from a copy in $dir (mode 0700)"
  "${as[@]}" bash -c 'cd "$1" && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBIOTESSA_WERROR=ON \
      -DBIOTESSA_BENCH=OFF >/dev/null && cmake --build build -j "$2" >/dev/null &&
    ctest --test-dir build -LE exhaustive --output-on-failure --timeout 300 -j "$2"' \
    _ "$dir/biotessa" "$JOBS"
  rm -rf "$dir"
}

case "${1:-run}" in
  run)
    shift || true
    # Standard output is cellrun's alone, so that it can be redirected.
    install_missing >&2
    phase "building the programs" >&2
    build_programs >&2
    exec build/cellrun/cellrun "$@"
    ;;
  test)
    install_missing
    run_tests
    ;;
  *)
    echo "usage: $0 run [cellrun arguments] | test" >&2
    exit 2
    ;;
esac
