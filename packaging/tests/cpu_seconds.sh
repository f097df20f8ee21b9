# Sourced by build.sh and chroot_test.sh, which time their phases and parts.
# cpu_seconds FILE: the user and system time of the children in FILE, as
# bash's times wrote it there (to a file: in a pipe it would count the
# pipe's subshell alone), in whole seconds.
cpu_seconds() {
  tail -1 "$1" | tr 'ms' '  ' | awk '{ printf "%d", $1 * 60 + $2 + $3 * 60 + $4 }'
}
