#!/usr/bin/env bash
# The compression figures of docs/compression.md, as Markdown tables on standard output:
# the samples at the quality the earlier samples had and two more points of each curve,
# the knights (when the data is there) along a curve, the tools' defaults beside gzip and
# xz, and what depth adds. Ratios are against the raw RGB samples (3 bytes each); PSNR over
# every byte of every sample, against the raw field. Takes 20 to 40 minutes.
#
#   scripts/rd-curves.sh [BUILD_DIR [WORK_DIR]]    (make build and make samples first)
#
# BUILD_DIR defaults to build/, WORK_DIR to BUILD_DIR/rd (the raw fields and the outputs).
# The knights come from $LUMAREL_DATA/knights, else ../shared/data/knights.
set -euo pipefail
build=${1:-build}
work=${2:-$build/rd}
bin=$build/bin
mkdir -p "$work"
data=${LUMAREL_DATA:-$(cd "$(dirname "$0")/.." && pwd)/../shared/data}

cpu() {
  local name family model
  name=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
  family=$(grep -m1 'cpu family' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')
  model=$(grep -m1 '^model\s' /proc/cpuinfo | cut -d: -f2 | tr -d ' ')
  echo "\"$name\" family $family model $model, $(nproc) CPUs, load average $(cut -d' ' -f1 /proc/loadavg)"
}

# Bytes of raw RGB samples the file's slabs hold.
raw_bytes() {
  "$bin/lumarel-info" --json "$1" | grep -o '"samples": \[[0-9, ]*\]' |
    awk -F'[][ ,]+' '{ s += $2 * $3 * $4 * $5 * 3 } END { print s }'
}

size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

# A row for `lumarel-convert RAW OUT --vq ARGS...`: what it chose, the PSNR, the bytes and
# the ratio.
convert_row() {
  local name=$1 raw=$2 out=$3 asked=$4
  shift 4
  local report chosen psnr bytes
  report=$("$bin/lumarel-convert" "$raw" "$out" --vq -q --plain-depth "$@")
  chosen=$(echo "$report" | sed -n 's/^codebook: \([0-9]*\) codewords of \([0-9 x]*\) tiles.*/\2 \/ \1/p' |
    sed 's/ x /x/g' | paste -sd ';' -)
  psnr=$(echo "$report" | sed -n 's/^PSNR: \([0-9.]*\) dB.*/\1/p')
  bytes=$(size "$out")
  echo "| $name | $asked | $chosen | $psnr | $bytes | $(ratio "$(raw_bytes "$raw")" "$bytes") |"
}

echo "CPU: $(cpu)"
echo
echo "Samples along their curves (\`lumarel-convert RAW OUT.lif.zst --vq --quality DB\`,"
echo "RAW made by \`lumarel-make scene NAME RAW.lif\`):"
echo
echo "| field | quality asked (dB) | tiles / codewords chosen | PSNR (dB) | .lif.zst bytes | ratio |"
echo "|---|---|---|---|---|---|"
for row in "dragon 33.2 35.2 37.2" "body 36.9 38.9 40.9" "lion 33.7 35.7 37.7"; do
  set -- $row
  name=$1
  shift
  raw=$work/$name-raw.lif
  [ -f "$raw" ] || "$bin/lumarel-make" -q scene "$name" "$raw"
  for q in "$@"; do
    convert_row "$name" "$raw" "$work/$name-q$q.lif.zst" "$q" --quality "$q"
  done
done

knights=$data/knights
if [ -d "$knights" ]; then
  echo
  echo "The knights, 17 x 17 views of 256 x 256 (\`lumarel-make grid RAW.lif --grid 17x17"
  echo "--flip-rows --flip-cols KNIGHTS/*.jpg\`, then the same conversion):"
  echo
  echo "| field | quality asked (dB) | tiles / codewords chosen | PSNR (dB) | .lif.zst bytes | ratio |"
  echo "|---|---|---|---|---|---|"
  raw=$work/knights-raw.lif
  [ -f "$raw" ] || "$bin/lumarel-make" -q grid "$raw" --grid 17x17 --flip-rows --flip-cols "$knights"/*.jpg
  for q in 30 32 34 36 38; do
    convert_row knights "$raw" "$work/knights-q$q.lif.zst" "$q" --quality "$q"
  done
fi

echo
echo "The tools' defaults (\`--vq\`: 2x2x2x2 tiles, 16384 codewords, 64 training tiles a"
echo "codeword) in each container, and the plain VQ file through gzip -9 and xz -9:"
echo
echo "| field | PSNR (dB) | .lif | .lif.gz | .lif.zst | gzip -9 | xz -9 | ratio of .lif.zst |"
echo "|---|---|---|---|---|---|---|---|"
for name in dragon body lion; do
  raw=$work/$name-raw.lif
  psnr=$("$bin/lumarel-convert" "$raw" "$work/$name-default.lif" --vq -q | sed -n 's/^PSNR: \([0-9.]*\) dB.*/\1/p')
  "$bin/lumarel-convert" -q "$work/$name-default.lif" "$work/$name-default.lif.gz"
  "$bin/lumarel-convert" -q "$work/$name-default.lif" "$work/$name-default.lif.zst"
  gz=$(gzip -9 -c "$work/$name-default.lif" | wc -c)
  xz=$(xz -9 -c "$work/$name-default.lif" | wc -c)
  zst=$(size "$work/$name-default.lif.zst")
  echo "| $name | $psnr | $(size "$work/$name-default.lif") | $(size "$work/$name-default.lif.gz") | $zst | $gz | $xz | $(ratio "$(raw_bytes "$raw")" "$zst") |"
done

echo
echo "Depth: the samples as \`make samples\` makes them, colour alone (app.lif written as"
echo ".lif.zst) and with their exact depth packed within 0.25 ST samples (the site's"
echo "app.lif.zst), against the plain 16-bit depth channels in the same container:"
echo
echo "| sample | colour .lif.zst | with packed depth | depth adds | with plain depth | ratio with packed depth |"
echo "|---|---|---|---|---|---|"
for s in app app2 app3; do
  colour=$work/$s-colour.lif.zst
  plain=$work/$s-plain-depth.lif.zst
  "$bin/lumarel-convert" -q "$build/samples/$s.lif" "$colour"
  "$bin/lumarel-convert" -q --plain-depth "$build/samples/$s.lif.zst" "$plain"
  c=$(size "$colour")
  d=$(size "$build/samples/$s.lif.zst")
  echo "| $s | $c | $d | $(awk -v a="$d" -v b="$c" 'BEGIN { printf "%+.0f %%", 100 * (a - b) / b }') | $(size "$plain") | $(ratio "$(raw_bytes "$build/samples/$s.lif")" "$d") |"
done
