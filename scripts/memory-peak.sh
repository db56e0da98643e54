#!/usr/bin/env bash
# The loader's memory on honest gzip bombs, the figures of docs/limits.md:
#   1. a 1.5 GiB raw field (one slab of 32 x 32 x 512 x 1024 RGB samples, all zeros) in a
#      1.5 MB gzip file (and in a .lif.zst when the zstd program is there): lumarel-info's
#      peak resident memory against the field's size;
#   2. four such slabs (6 GiB) under a 4 GiB address-space limit (prlimit --as), and one
#      under LUMAREL_MAX_FIELD_BYTES=1G: refused from the header, and how long that takes.
# Usage: scripts/memory-peak.sh [BUILD_DIR]   (default build/; needs GNU time and prlimit)
set -euo pipefail
build=${1:-build}
info="$build/bin/lumarel-info"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A LIF file of `slabs` slabs of 32 x 32 x 512 x 1024 RGB samples, channels one after
# another, every sample zero, compressed by `packer` (default gzip -9).
make_bomb() {
  local slabs=$1 out=$2 packer=${3:-gzip -9} size=$((32 * 32 * 512 * 1024 * 3))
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
  } | $packer >"$out"
}

# lumarel-info's peak resident memory and time on `file`, against `field` bytes.
peak() {
  /usr/bin/time -f '%M %e' -o "$work/time" "$info" "$1" >/dev/null
  read -r peak_kb seconds <"$work/time"
  awk -v p="$peak_kb" -v f="$2" -v s="$seconds" -v n="$(basename "$1")" \
    'BEGIN { printf "lumarel-info %s: peak resident %.0f bytes = %.3f x the field, %s s\n", n, p * 1024, p * 1024 / f, s }'
}

grep -m1 'model name' /proc/cpuinfo
make_bomb 1 "$work/one.lif.gz"
field=$((32 * 32 * 512 * 1024 * 3))
echo "one slab: field $field bytes, gzip file $(stat -c %s "$work/one.lif.gz") bytes"
peak "$work/one.lif.gz" $field
if command -v zstd >/dev/null; then
  make_bomb 1 "$work/one.lif.zst" "zstd -19 -q -c"
  echo "one slab: zstd file $(stat -c %s "$work/one.lif.zst") bytes"
  peak "$work/one.lif.zst" $field
fi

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
