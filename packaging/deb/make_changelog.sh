#!/usr/bin/env bash
# Makes the Debian package's changelog from CHANGELOG.md, so that what each release gives a
# player is written once. Each "## <version> (<date>)" section becomes an entry whose items
# are its "- " lines (continued by lines indented by two spaces), signed by the maintainer at
# midnight UTC of the section's date: the output depends on the file alone.
# Usage: make_changelog.sh <CHANGELOG.md> <package name> <maintainer> <output>
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 <CHANGELOG.md> <package> <maintainer> <output>" >&2; exit 2; }
changelog=$1 package=$2 maintainer=$3 output=$4

LC_ALL=C awk -v package="$package" -v maintainer="$maintainer" -v source="$changelog" '
  function fail(why) {
    printf "make_changelog.sh: %s line %d: %s\n", source, FNR, why > "/dev/stderr"
    failed = 1
    exit 1
  }
  function sign() {
    if (!items) fail("release " version " lists nothing")
    printf "\n -- %s  %s\n", maintainer, stamp
  }
  /^## / {
    if (version != "") { sign(); print "" }
    if (!match($0, /^## [0-9]+\.[0-9]+\.[0-9]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/))
      fail("a release heading is \"## <version> (<year-month-day>)\"")
    version = $2
    day = substr($3, 2, 10)
    command = "date --utc --rfc-email --date=" day
    if ((command | getline stamp) <= 0) fail("no such day: " day)
    close(command)
    printf "%s (%s) unstable; urgency=medium\n\n", package, version
    items = 0
    next
  }
  version == "" || /^$/ { next }
  /^- / { print "  * " substr($0, 3); items++; next }
  /^  [^ ]/ && items { print "    " substr($0, 3); next }
  { fail("an item starts with \"- \" and goes on indented by two spaces") }
  END {
    if (failed) exit 1
    if (version == "") { FNR = 0; fail("no release heading") }
    sign()
  }
' "$changelog" >"$output.part"
mv "$output.part" "$output"
