#!/usr/bin/env bash
# Layers depend downward: the operators (lf/io, lf/render, lf/vq and the create, compress
# and fetch stages) include the stage layer, never the engine (lf/dataflow.h) or its table
# of operators (lf/operators.h).
# Usage: check_layers.sh SOURCE_ROOT
set -euo pipefail
cd "$1"
hits=$(grep -n -E '#include "lf/(dataflow|operators)\.h"' lf/io/* lf/render/* lf/vq/* \
  lf/compress.* lf/create.* lf/fetch.* lf/stage.* || true)
if [ -n "$hits" ]; then
  echo "operators that include the engine:"
  echo "$hits"
  exit 1
fi
echo "operators include the stage layer only"
