#!/usr/bin/env bash
# Builds the one-file package: the packaged game, its assets, their licences and the start-up
# command, in a makeself archive whose header is Debian's with our changes
# (makeself-header.patch).
# Usage: make_package.sh <packaged game executable> <repository root> <work directory> <output>
#        [<directory of the licences of libraries linked into the game>]
set -euo pipefail

[ $# -eq 4 ] || [ $# -eq 5 ] || {
  echo "usage: $0 <game> <repository root> <work dir> <output .run> [<library licences>]" >&2
  exit 2
}
game=$1 root=$2 work=$3 output=$4 library_licences=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
stock_header=/usr/share/makeself/makeself-header.sh

command -v makeself >/dev/null && [ -f "$stock_header" ] || {
  echo "make_package.sh: Debian's makeself is needed (apt-get install makeself)" >&2
  exit 1
}

rm -rf "$work" "$output"
mkdir -p "$work/bubbletide"
patch --quiet --output="$work/header.sh" "$stock_header" "$here/makeself-header.patch"
cp "$game" "$work/bubbletide/bubbletide"
cp -R "$root/assets" "$work/bubbletide/assets"
# The game's own licence, and the font's, which asks for its text to travel with every copy.
cp -R "$root/LICENSES" "$work/bubbletide/LICENSES"
cp "$root/LICENSE" "$work/bubbletide/LICENSES/MIT-Bubbletide.txt"
# So do those of the libraries a release build links in.
if [ -n "$library_licences" ]; then
  cp "$library_licences"/* "$work/bubbletide/LICENSES/"
fi
# The start-up command checks the system's glibc against the newest symbol version the game
# needs (readelf reads any processor's programs).
glibc_needed=$(readelf --version-info --wide "$game" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' |
  sort -V | tail -n 1)
[ -n "$glibc_needed" ] || { echo "make_package.sh: $game names no glibc version" >&2; exit 1; }
sed "s/@GLIBC_NEEDED@/$glibc_needed/" "$here/start.sh" >"$work/bubbletide/start.sh"
chmod 755 "$work/bubbletide/start.sh"

# The payload's entries carry no trace of who built it, when (SOURCE_DATE_EPOCH, when set,
# is every entry's time) or under which umask, so the same sources give the same bytes.
tar_extra="--owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX"
packaging_date=$(LC_ALL=C date -u)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  tar_extra="$tar_extra --mtime=@$SOURCE_DATE_EPOCH"
  packaging_date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH")
fi
# --nox11: never open a terminal window around the game when started without one.
# --sha256: the header checks the payload against it before unpacking anything.
# --complevel 9n: makeself compresses with `gzip -c<level>`, and the n keeps gzip from storing
# the time of makeself's temporary tar file.
# Run from the work directory, so that the command the header records names no build path.
(cd "$work" && makeself --quiet --header ./header.sh --nox11 --noprogress --sha256 --tar-quietly \
  --tar-extra "$tar_extra" --packaging-date "$packaging_date" --complevel 9n \
  bubbletide bubbletide.run "Bubbletide" ./start.sh)
mv "$work/bubbletide.run" "$output"
