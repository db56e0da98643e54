#!/usr/bin/env bash
# No circle of includes among the files of each folder: a file's header and source are one
# unit (app/open_file.h and app/open_file.cpp), a unit depends on the units whose headers
# it includes, and these dependencies must order the units (tsort finds no loop).
# Usage: check_include_cycles.sh SOURCE_ROOT FOLDER...
set -euo pipefail
root=$1
shift
status=0
for folder in "$@"; do
  [ -d "$root/$folder" ] || continue
  edges=$(cd "$root" && grep -rn -E '^#include[[:space:]]*"'"$folder"'/[^"]+\.h"' "$folder" \
            --include='*.cpp' --include='*.h' |
          sed -E 's/^([^:]+)\.(cpp|h):[0-9]+:#include[[:space:]]*"([^"]+)\.h".*/\1 \3/' |
          awk '$1 != $2' | sort -u)
  if [ -z "$edges" ]; then
    continue
  fi
  if ! loop=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loop" ]; then
    echo "$folder: its files include each other in a circle:"
    grep -v 'input contains a loop' <<<"$loop" | sed 's/^tsort: /  /'
    status=1
  fi
done
[ $status -eq 0 ] && echo "no circle of includes in: $*"
exit $status
