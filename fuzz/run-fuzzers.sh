#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds and fails on the first finding (a crash, a
# sanitizer report, a leak, a timeout, or memory beyond the limits below).
#
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS          over a copy of each seed corpus (make fuzz)
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS long     make fuzz-long: JOBS processes per target
#                                                  (FUZZ_JOBS, default 1), then every input
#                                                  that adds coverage joins fuzz/corpus/
#
# Memory: the LIF targets get inputs of at most 64 KiB (the gzip and Zstandard targets and
# the memory target, which takes plain and compressed input, 16 KiB, which decompress to at
# most about 16 MiB) and may not make any single allocation above the limit given, nor
# grow past the RSS limit: the loader's bound of twice the file's size keeps far below
# both, while a header that could make it allocate what it declares would not. A Zstandard
# frame may ask for a window of up to 128 MiB (LF_ZSTD_MAX_WINDOW_LOG), which its decoder
# allocates before any byte of the header: the single allocations of the Zstandard target
# and of the memory target (which takes Zstandard too) may reach it; the plain and gzip
# targets leave such input to them (fuzz_support.h: startsZstd).
#
# FUZZ_TARGETS="fuzz_lif_load fuzz_gzip" runs only those.
set -euo pipefail
build=${1:?build directory}
seconds=${2:?seconds per target}
mode=${3:-short}
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work"

# target            corpus        max_len  malloc MB  RSS MB  dictionary
targets=(
  "fuzz_lif_header    lif_header    65536   16  1024  lif.dict"
  "fuzz_lif_load      lif_load      65536   16  1024  lif.dict"
  "fuzz_lif_memory    lif_memory    16384   192 1024  lif.dict"
  "fuzz_gzip          gzip          16384   64  1024  -"
  "fuzz_zstd          zstd          16384   192 1024  -"
  "fuzz_grid_image    grid_image    65536   256 2048  -"
  "fuzz_depth_segment depth_segment 16384   16  1024  lif.dict"
)
failed=()
for row in "${targets[@]}"; do
  read -r name corpus max_len malloc_mb rss_mb dict <<<"$row"
  if [ -n "${FUZZ_TARGETS:-}" ] && ! grep -qw "$name" <<<"$FUZZ_TARGETS"; then
    continue
  fi
  options=(-max_total_time="$seconds" -max_len="$max_len" -malloc_limit_mb="$malloc_mb"
           -rss_limit_mb="$rss_mb" -timeout=10 -close_fd_mask=3 -print_final_stats=1
           -artifact_prefix="$work/artifacts/$name-")
  [ "$dict" != - ] && options+=(-dict="$root/$dict")
  [ "$mode" = long ] && [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  mkdir -p "$work/$corpus" "$work/artifacts"
  cp "$root/corpus/$corpus"/* "$work/$corpus/"
  echo "== $name: ${seconds}s$([ "$mode" = long ] && echo ", $jobs process(es)"), inputs up to $max_len bytes, allocations up to ${malloc_mb} MB, RSS up to ${rss_mb} MB"
  if ! "$build/bin/$name" "$work/$corpus" "${options[@]}" >"$work/$name.log" 2>&1; then
    grep -v '^"' "$work/$name.log" | tail -n 60
    failed+=("$name")
    continue
  fi
  # Executions: the last status line's count (one process or the sum of a fork's jobs).
  runs=$(grep -oE '^#[0-9]+' "$work/$name.log" | tail -n 1 | tr -d '#')
  echo "executions: ${runs:-0}; $(grep -E '^stat::peak_rss_mb' "$work/$name.log" | tail -n 1 || true)"
  if [ "$mode" = long ]; then
    # Only what adds coverage joins the repository's corpus.
    before=$(ls "$root/corpus/$corpus" | wc -l)
    "$build/bin/$name" -merge=1 -max_len="$max_len" -malloc_limit_mb="$malloc_mb" \
      -rss_limit_mb="$rss_mb" -timeout=10 "$root/corpus/$corpus" "$work/$corpus" \
      >"$work/$name.merge.log" 2>&1 || { tail -n 20 "$work/$name.merge.log"; failed+=("$name"); }
    echo "corpus: $before -> $(ls "$root/corpus/$corpus" | wc -l) inputs in fuzz/corpus/$corpus"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $work/artifacts/)" >&2
  exit 1
fi
echo "fuzzing: no findings"
