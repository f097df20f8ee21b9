# Sourced by build.sh, cross/run.sh and the shell tests: how a test ends
# when it finds a fault or can give no verdict; the packages cellview's
# window tests run beside; GoogleTest built from its sources; and the pool
# that runs build.sh's phases and the chroot test's parts side by side, each
# logged and timed.

# fail MESSAGE: the test found a fault (status 1).
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# setup_failed MESSAGE: the test could not make what it tests in (a build, a
# chroot, a package), so it says nothing of the code (status 2).
setup_failed() {
  echo "SET-UP FAILED: $*" >&2
  exit 2
}

# skip MESSAGE: the test cannot run here and says why (status 77, which
# CTest counts as skipped where the test's SKIP_RETURN_CODE is 77).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# What cellview's window tests use beside the build's own tools: an X
# server, keys and screenshots (which the package build's tests need too),
# Xorg's dummy driver for two monitors, a nested Wayland compositor, window
# managers (xfwm4 wants a D-Bus session), keyboard layouts, key repeat,
# window properties, and for the desktops test a headless compositor, its X
# server and its screenshots.
WINDOW_TEST_PACKAGES=(
  xvfb xdotool imagemagick xserver-xorg-video-dummy weston
  openbox xfwm4 twm dbus-daemon x11-xkb-utils x11-xserver-utils x11-utils
  sway xwayland grim
)

# From this many cores on, build.sh runs all its phases at once and the
# chroot test all its parts; on fewer, side by side they would starve each
# other's window and terminal tests and a small machine's memory.
MANY_CORES=8

# gtest_from_source PREFIX [CMAKE OPTIONS...]: GoogleTest built with these
# options from Debian's sources (package googletest), for a compiler, a C++
# library or a processor that the installed one is not for, and installed
# in PREFIX, once; without GoogleMock, which the tests do not use.
gtest_from_source() {
  local prefix=$1
  shift
  [ ! -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] || return 0
  cmake -S /usr/src/googletest -B "$prefix-build" "$@" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$(realpath -m "$prefix")" >/dev/null
  cmake --build "$prefix-build" -j "$(nproc)" >/dev/null
  cmake --install "$prefix-build" >/dev/null
}

# cpu_seconds FILE: the user and system time of the children in FILE, as
# bash's times wrote it there (to a file: in a pipe it would count the
# pipe's subshell alone), in whole seconds.
cpu_seconds() {
  tail -1 "$1" | tr 'ms' '  ' | awk '{ printf "%d", $1 * 60 + $2 + $3 * 60 + $4 }'
}

# timed NAME LOGS: the function NAME in a subshell of its own (errexit on,
# as everywhere here), its wall and processor seconds added to LOGS/times.
timed() {
  local name=$1 logs=$2 start=$SECONDS status=0
  "$name" &
  wait $! || status=$?
  times >"$logs/$name.cpu"
  echo "$((SECONDS - start)) $(cpu_seconds "$logs/$name.cpu") $name" >>"$logs/times"
  return $status
}

# pool AT_ONCE LOGS NAME[:NEEDS]...: the functions NAME side by side, in
# that order, no more than AT_ONCE at a time, the next as soon as one ends,
# each timed with its output in LOGS/NAME.log. A NAME with NEEDS starts
# once the function NEEDS has ended, and only if it passed (else it says
# so). Each says when it ends whether it passed; the names of those that
# failed are added to the array FAILED. A failure stops nothing else.
pool() {
  local at_once=$1 logs=$2 entry name needs
  local -A running=()
  shift 2
  for entry in "$@"; do
    name=${entry%%:*} needs=${entry#"$name"}
    needs=${needs#:}
    while [ ${#running[@]} -ge "$at_once" ] ||
      { [ -n "$needs" ] && [[ " ${running[*]} " == *" $needs "* ]]; }; do
      pool_reap "$logs"
    done
    if [ -n "$needs" ] && [[ " ${FAILED[*]} " == *" $needs "* ]]; then
      echo "$name: not run, since $needs failed"
      continue
    fi
    timed "$name" "$logs" >"$logs/$name.log" 2>&1 </dev/null &
    running[$!]=$name
  done
  while [ ${#running[@]} -gt 0 ]; do pool_reap "$logs"; done
}

# pool_reap LOGS: waits for one of pool's running functions to end.
pool_reap() {
  local pid name status=0
  wait -n -p pid "${!running[@]}" || status=$?
  name=${running[$pid]}
  if [ $status -eq 0 ]; then
    echo "$name passed ($(awk -v n="$name" '$3 == n { print $1 }' "$1/times") s)"
  else
    echo "FAIL: $name (its log: $1/$name.log)"
    FAILED+=("$name")
  fi
  unset "running[$pid]"
}

# times_table LOGS: each timed function's time, longest first, then
# the end of the log of each that failed.
times_table() {
  local logs=$1 name
  echo "== times, in seconds (wall, processor):"
  sort -rn "$logs/times" | awk '{ printf "%6d %6d  %s\n", $1, $2, $3 }'
  for name in "${FAILED[@]}"; do
    echo "== FAIL: $name, the end of $logs/$name.log:"
    tail -60 "$logs/$name.log"
  done
}
