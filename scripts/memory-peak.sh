#!/usr/bin/env bash
# The loader's memory on honest gzip bombs, the figures of docs/limits.md:
#   1. a 1.5 GiB raw field (one slab of 32 x 32 x 512 x 1024 RGB samples, all zeros) in a
#      1.5 MB gzip file: lumarel-info's peak resident memory against the field's size;
#   2. four such slabs (6 GiB) under a 4 GiB address-space limit (prlimit --as), and one
#      under LUMAREL_MAX_FIELD_BYTES=1G: refused from the header, and how long that takes.
# Usage: scripts/memory-peak.sh [BUILD_DIR]   (default build/; needs GNU time and prlimit)
set -euo pipefail
build=${1:-build}
info="$build/bin/lumarel-info"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A LIF file of `slabs` slabs of 32 x 32 x 512 x 1024 RGB samples, channels one after
# another, every sample zero, gzip-compressed at level 9.
make_bomb() {
  local slabs=$1 out=$2 size=$((32 * 32 * 512 * 1024 * 3))
  local quad="-1 -1 0 1 0 0 1 -1 0 1 1 0 1 1 0 1 1 1 -1 1 0 1 0 1"
  {
    printf 'LIF1.0\ndatasize %d\nbgnlightfield 1\n' $((slabs * size))
    for ((n = 0; n < slabs; n++)); do
      printf 'bgnsegment slab %d\ncompression none\nformat rgb\nbgnchannel rgb\n' $n
      printf 'type int8x3\noffset %d\nsize %d\nendchannel\n' $((n * size)) $size
      printf 'samples_uv 32 32\nsamples_st 512 1024\ngeometry_uv %s\ngeometry_st %s\n' "$quad" "$quad"
      printf 'endsegment\n'
    done
    printf 'endlightfield\n\0'
    head -c $((slabs * size)) /dev/zero
  } | gzip -9 >"$out"
}

grep -m1 'model name' /proc/cpuinfo
make_bomb 1 "$work/one.lif.gz"
field=$((32 * 32 * 512 * 1024 * 3))
echo "one slab: field $field bytes, gzip file $(stat -c %s "$work/one.lif.gz") bytes"
/usr/bin/time -f '%M %e' -o "$work/time" "$info" "$work/one.lif.gz" >/dev/null
read -r peak_kb seconds <"$work/time"
awk -v p="$peak_kb" -v f="$field" -v s="$seconds" \
  'BEGIN { printf "lumarel-info: peak resident %.0f bytes = %.3f x the field, %s s\n", p * 1024, p * 1024 / f, s }'

make_bomb 4 "$work/four.lif.gz"
echo "four slabs: field $((4 * field)) bytes, gzip file $(stat -c %s "$work/four.lif.gz") bytes"
start=$(date +%s.%N)
prlimit --as=$((4 << 30)) "$info" "$work/four.lif.gz" >/dev/null 2>"$work/err" || true
end=$(date +%s.%N)
echo "under prlimit --as=4G: $(tail -n 1 "$work/err") ($(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') s)"
start=$(date +%s.%N)
LUMAREL_MAX_FIELD_BYTES=1G "$info" "$work/one.lif.gz" >/dev/null 2>"$work/err" || true
end=$(date +%s.%N)
echo "LUMAREL_MAX_FIELD_BYTES=1G: $(tail -n 1 "$work/err") ($(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') s)"
