#!/bin/bash
# Rebuilds every file in assets/ from the sources in tools/ and checks the sounds and pictures.
# Usage: tools/make_assets.sh   (from anywhere; needs the Debian packages in docs/assets.md)
set -euo pipefail

tools=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$tools")
out="$root/assets"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
python="/usr/bin/python3 -B"
mkdir -p "$out"

echo "pictures"
rsvg-convert "$tools/art/fish.svg" -o "$out/fish.png"
$python "$tools/art/make_pipes.py" "$tools/art/pipe.svg.in" "$tools/art/pipes.txt" "$work"
grep -v '^#' "$tools/art/pipes.txt" | while read -r name _; do
    [ -n "$name" ] || continue
    rsvg-convert "$work/$name.svg" -o "$out/$name.png"
done

echo "sounds"
$python "$tools/audio/make_swim.py" "$out/swim.wav"
$python "$tools/audio/make_bgm.py" "$work/bgm.wav"
# LAME writes its Xing/LAME tag with the encoder delay and padding by default; the
# decoders trim by it, which is what makes the loop come back gapless. 96 kb/s on average
# at the game's own rate: the lowest rate whose low-pass keeps the whole band the music uses
# (docs/assets.md).
lame --quiet --noreplaygain --resample 44.1 --abr 96 "$work/bgm.wav" "$out/bgm.mp3"
# The loop as the encoder kept it, which SDL2_mixer must play back sample for sample.
mpg123 -q -w "$work/bgm-decoded.wav" "$out/bgm.mp3"

echo "font"
cp /usr/share/fonts/truetype/nanum/NanumGothicCodingBold.ttf "$out/NanumGothicCoding-Bold.ttf"

echo "checks"
$python "$tools/audio/check_audio.py" "$work/bgm.wav" "$out/bgm.mp3" "$out/swim.wav"
# The checks are built from tools/CMakeLists.txt in a tree of their own, with Debian's SDL2.
if ! { cmake -S "$tools" -B "$work/build" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$work/build" -j "$(nproc)"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    exit 1
fi
# Each SDL2_mixer check plays into SDL's disk driver, which writes the mix to a file at full speed.
sdl_check() {
    local name=$1
    shift
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" SDL_DISKAUDIODELAY=0 \
        "$work/build/$name" "$@" "$work/$name.raw" 2>"$work/$name.log" \
        || { cat "$work/$name.log" >&2; exit 1; }
}
sdl_check check_sdl_loop "$work/bgm-decoded.wav" "$out/bgm.mp3"
sdl_check check_sdl_headroom "$out/bgm.mp3" "$out/swim.wav"
"$work/build/check_pipes" "$out"/pipe0?.png
echo "done: $(find "$out" -maxdepth 1 -type f | wc -l) files in assets/"
