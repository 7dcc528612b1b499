#!/bin/sh
# Composes a still of the playfield from assets/ to look the pictures over:
# tools/preview.sh [OUT.png]   (default /tmp/bubbletide-preview.png; needs imagemagick)
# Two columns are shown closer together than in play, one each way round.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
a="$root/assets"
out=${1:-/tmp/bubbletide-preview.png}
h01=$(identify -format %h "$a/pipe01.png")
h03=$(identify -format %h "$a/pipe03.png")
h04=$(identify -format %h "$a/pipe04.png")
convert -size 900x700 xc:'rgb(80,180,220)' \
    "$a/pipe01.png" -geometry +400-2 -composite \
    "$a/pipe04.png" -geometry +400+$((700 - h04 + 2)) -composite \
    "$a/pipe03.png" -geometry +700-2 -composite \
    "$a/pipe01.png" -geometry +700+$((700 - h01 + 2)) -composite \
    -fill 'rgb(140,120,40)' -draw 'rectangle 0,650 899,699' \
    -fill 'rgb(70,60,20)' -draw 'rectangle 0,649 899,652' \
    "$a/fish.png" -geometry +250+300 -composite \
    "$out"
echo "$out (pipe03 is $h03 px)"
