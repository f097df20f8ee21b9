#!/usr/bin/env bash
# lintian of this machine's release on the .changes (source and binaries),
# silent at every level but the experimental tags: no error, warning,
# information or pedantic note, no override. Only where a release's lintian
# asks for what another release cannot build with does it allow that tag,
# on that release alone:
# - Debian 12 knows Standards-Version 4.6.2 at most, and says the 4.7.2 of
#   debian/control, which 13's asks for, is newer than it knows;
# - unstable asks for debhelper compat 14, which the debhelper of 12 and 13
#   does not provide, and calls Priority: optional and Rules-Requires-Root:
#   no redundant, as its dpkg takes them for granted; 13's lintian asks for
#   the Priority, and 12's dpkg needs the Rules-Requires-Root to build
#   without root. It also knows a newer policy (4.7.4) than 13's lintian,
#   which would call that version newer than it knows.
# lintian's line reminding root that it need not run as root is no finding.
# Usage: lintian_check.sh CHANGES
set -euo pipefail
. "$(dirname "$0")/common.sh"
changes=$1
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-unknown}")
case $release in
  bookworm) allowed=newer-standards-version ;;
  trixie) allowed= ;;
  *) allowed=package-uses-old-debhelper-compat-version,redundant-priority-optional-field
     allowed+=,redundant-rules-requires-root-no-field,out-of-date-standards-version ;;
esac
found=$(lintian --pedantic -I --show-overrides ${allowed:+--suppress-tags "$allowed"} "$changes" 2>&1 |
  grep -v '^running with root' || true)
[ -z "$found" ] || fail "lintian ($release) on $(basename "$changes"):"$'\n'"$found"
echo "lintian ($release, $(lintian --version)) silent on $(basename "$changes")${allowed:+, allowing $allowed}"
