#!/usr/bin/env bash
# Programs, bindings, benchmarks and fuzz targets read light fields through the accessors
# (include/lf/field.h), never through the library context's records: no "ops->" and no
# "cur_field" in their sources.
# Usage: check_accessors.sh SOURCE_ROOT FOLDER...
set -euo pipefail
root=$1
shift
hits=$(cd "$root" && grep -rn -E '\bops->|cur_field' "$@" --include='*.cpp' --include='*.h' || true)
if [ -n "$hits" ]; then
  echo "callers that read the library context's records:"
  echo "$hits"
  exit 1
fi
echo "callers read light fields through the accessors: $*"
