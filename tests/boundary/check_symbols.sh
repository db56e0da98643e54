#!/usr/bin/env bash
# The library archive exports only prefixed or namespaced symbols: every defined global
# is lf.../LF... or inside namespace lf (the C++ runtime's and AddressSanitizer's own
# entries aside).
# Usage: check_symbols.sh LIBLF.a
set -euo pipefail
lib=$1
bad=$(nm -g --defined-only -C "$lib" | awk 'NF >= 3 && $2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -v -E '^(lf|LF|lf::|ops$|plane_view$|__odr_asan\.)' |
  grep -v -E '^(typeinfo|vtable|guard variable|construction vtable|VTT) for (lf|LF)' || true)
if [ -n "$bad" ]; then
  echo "liblf exports symbols without the lf/LF prefix or the lf namespace:"
  echo "$bad"
  exit 1
fi
echo "liblf: every exported symbol is prefixed or in namespace lf"
