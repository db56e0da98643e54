#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds over a copy of its seed corpus and fails on
# the first finding (a crash, a sanitizer report, a leak, a timeout, or memory beyond the
# limits below). Usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS
#
# Memory: the LIF targets get inputs of at most 64 KiB (the gzip and Zstandard targets and
# the memory target, which takes plain and compressed input, 16 KiB, which decompress to at
# most about 16 MiB) and may not make any single allocation above the limit given, nor
# grow past the RSS limit: the loader's bound of twice the file's size keeps far below
# both, while a header that could make it allocate what it declares would not. A Zstandard
# frame may ask for a window of up to 128 MiB (LF_ZSTD_MAX_WINDOW_LOG), which its decoder
# allocates before any byte of the header: that target's single allocations may reach it.
set -euo pipefail
build=${1:?build directory}
seconds=${2:?seconds per target}
root=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work"

# target        corpus       max_len  malloc MB  RSS MB  dictionary
targets=(
  "fuzz_lif_header  lif_header 65536   16  1024  lif.dict"
  "fuzz_lif_load    lif_load   65536   16  1024  lif.dict"
  "fuzz_lif_memory  lif_memory 16384   64  1024  lif.dict"
  "fuzz_gzip        gzip       16384   64  1024  -"
  "fuzz_zstd        zstd       16384   192 1024  -"
  "fuzz_grid_image  grid_image 65536   256 2048  -"
)
failed=()
for row in "${targets[@]}"; do
  read -r name corpus max_len malloc_mb rss_mb dict <<<"$row"
  dict_option=()
  [ "$dict" != - ] && dict_option=(-dict="$root/$dict")
  mkdir -p "$work/$corpus" "$work/artifacts"
  cp "$root/corpus/$corpus"/* "$work/$corpus/"
  echo "== $name: ${seconds}s, inputs up to $max_len bytes, allocations up to ${malloc_mb} MB, RSS up to ${rss_mb} MB"
  if ! "$build/bin/$name" "$work/$corpus" \
      -max_total_time="$seconds" -max_len="$max_len" \
      -malloc_limit_mb="$malloc_mb" -rss_limit_mb="$rss_mb" -timeout=10 \
      -close_fd_mask=3 -print_final_stats=1 "${dict_option[@]}" \
      -artifact_prefix="$work/artifacts/$name-" >"$work/$name.log" 2>&1; then
    grep -v '^"' "$work/$name.log" | tail -n 60
    failed+=("$name")
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/$name.log" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found problems in: ${failed[*]} (inputs in $work/artifacts/)" >&2
  exit 1
fi
echo "fuzzing: no findings"
