#!/usr/bin/env bash
# Programs, platform layers and benchmarks include only the library's public headers
# (include/lf/): no "lf/..." include of theirs may name an internal header.
# Usage: check_includes.sh SOURCE_ROOT FOLDER...
set -euo pipefail
root=$1
shift
status=0
for folder in "$@"; do
  [ -d "$root/$folder" ] || continue
  while IFS=: read -r file line text; do
    header=$(sed -E 's/.*#include[[:space:]]*["<](lf\/[^">]+)[">].*/\1/' <<<"$text")
    if [ ! -f "$root/include/$header" ]; then
      echo "$file:$line: includes the internal header $header"
      status=1
    fi
  done < <(cd "$root" && grep -rn -E '#include[[:space:]]*["<]lf/' "$folder" --include='*.cpp' --include='*.h' || true)
done
[ $status -eq 0 ] && echo "only public headers are included from: $*"
exit $status
