#!/usr/bin/env bash
# Makes the game's icons from its fish art: the scalable icon (icon.svg.in with the fish's own
# SVG put in) and the PNG sizes the desktop's icon theme wants, rendered from it.
# Usage: make_icons.sh <fish.svg> <icon.svg.in> <output directory> <size>...
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: $0 <fish.svg> <icon.svg.in> <output dir> <size>..." >&2; exit 2; }
fish=$1 template=$2 out=$3
shift 3

mkdir -p "$out"
# The fish's whole <svg> element nests inside the icon's; only its XML declaration must go.
sed '/^<?xml/d' "$fish" >"$out/fish-body.svg"
sed -e "/^@FISH@$/{r $out/fish-body.svg" -e 'd}' "$template" >"$out/icon.svg"
rm "$out/fish-body.svg"
for size in "$@"; do
  rsvg-convert --width "$size" --height "$size" "$out/icon.svg" -o "$out/icon-$size.png"
done
