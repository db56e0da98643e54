#!/usr/bin/env bash
# The pictures of docs/tools.md's animations and quilts, made with the tools of a build
# from the sample dragon (make samples):
#   animation-strip.jpg  every eighth frame of lumarel-render --animation orbit.mp4
#                        --orbit 48 --arc 60, as ffmpeg decodes them from the MP4
#   orbit.gif            the same orbit as a GIF of 24 frames, 192 pixels a side
#   quilt.jpg            lumarel-render --quilt 9x5: 45 views of a horizontal camera track,
#                        the leftmost at the bottom left, the rightmost at the top right
# Usage: scripts/animation-pictures.sh [OUT]   (default docs/; BUILD=build). Needs ffmpeg
# and ImageMagick's convert (scripts/install-deps.sh installs both). A few seconds.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs}")"
build="$(realpath -m "${BUILD:-$root/build}")"
render="$build/bin/lumarel-render"
dragon="$build/samples/app.lif"
[ -x "$render" ] || { echo "animation-pictures: $render is not built (make build)" >&2; exit 1; }
[ -f "$dragon" ] || { echo "animation-pictures: $dragon is missing (make samples)" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$render" "$dragon" --animation orbit.mp4 --orbit 48 --arc 60 --size 256x256
for n in 0 8 16 24 32 40 47; do
  ffmpeg -v error -y -i orbit.mp4 -vf "select=eq(n\,$n)" -vsync 0 -frames:v 1 "frame-$n.png"
done
convert frame-{0,8,16,24,32,40,47}.png +append -quality 88 "$out/animation-strip.jpg"
"$render" "$dragon" --animation "$out/orbit.gif" --orbit 24 --arc 60 --size 192x192 --fps 12
"$render" "$dragon" --quilt 9x5 --size 128x96 --fov 22 -o quilt.png
convert quilt.png -quality 88 "$out/quilt.jpg"
echo "animation-pictures: animation-strip.jpg orbit.gif quilt.jpg in $out"
