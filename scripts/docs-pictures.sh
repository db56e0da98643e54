#!/usr/bin/env bash
# The pictures of docs/focus.md and docs/depth.md, made with the tools of a build:
#   focus-knights.jpg  the knights grid through a pinhole, then at aperture 8 focused by
#                      autofocus on the front knights and on the castle wall
#   focus-sweep.gif    a sweep of the focus from 2 to 2.25 at that aperture
#   depth-knights.png  the knights' middle view beside its estimated disparity
#   depth-textured.png the textured scene's middle view, the estimate, the exact depth and
#                      the error (scripts/depth-pictures.py)
# Usage: scripts/docs-pictures.sh [OUT]   (default docs/; BUILD=build, LUMAREL_DATA=the
# folder holding knights/, by default ../shared/data beside the checkout). Needs
# ImageMagick's convert and python3. About a minute.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs}")"
bin="$(realpath -m "${BUILD:-$root/build}")/bin"
data="${LUMAREL_DATA:-$root/../shared/data}"
for tool in lumarel-make lumarel-render lumarel-depth; do
  [ -x "$bin/$tool" ] || { echo "docs-pictures: $bin/$tool is not built (make build)" >&2; exit 1; }
done
shopt -s nullglob
views=("$data"/knights/*.jpg)
[ ${#views[@]} -eq 289 ] || { echo "docs-pictures: no 17 x 17 knights grid in $data/knights" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

make=("$bin/lumarel-make" -q)
render="$bin/lumarel-render"

# Focus and aperture (the autofocus prints the distances it chooses: 2.07421 and 2.18382).
"${make[@]}" grid knights.lif --grid 17x17 --flip-rows --flip-cols "${views[@]}"
"$render" knights.lif --size 256x256 -o pinhole.png
"$render" knights.lif --size 256x256 --aperture 8 --autofocus 210,170 -o front.png
"$render" knights.lif --size 256x256 --aperture 8 --autofocus 128,50 -o wall.png
convert pinhole.png front.png wall.png +append -quality 85 "$out/focus-knights.jpg"
"$render" knights.lif --size 192x192 --aperture 8 --focus-sweep 10 2.0 2.25 -o sweep.png
convert -delay 40 -loop 0 sweep-0*.png -colors 128 "$out/focus-sweep.gif"

# Depth: the knights' estimate, and the textured scene's estimate beside its exact depth
# and the error.
python3 "$root/scripts/depth-pictures.py" --build "$(dirname "$bin")" --data "$data" --out "$out"

echo "docs-pictures: focus-knights.jpg focus-sweep.gif depth-knights.png depth-textured.png in $out"
