#!/usr/bin/env bash
# Installs the Debian packages that lumarel needs (idempotent). Usage:
#   scripts/install-deps.sh [bench]     "bench" adds the benchmark-only packages.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg-dev libcli11-dev
  qt6-base-dev qt6-qpa-plugins
  xvfb xauth x11-apps imagemagick
  clang clang-format libclang-rt-14-dev
  libpixman-1-dev
  pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-dev
)
if [ "${1:-}" = "bench" ]; then
  packages+=(libfaiss-dev libopenblas0-openmp libomp-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: these Debian packages are missing and neither root nor sudo is available:" >&2
  echo "  ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" || {
    echo "error: apt-get could not install: ${missing[*]}" >&2
    exit 1
  }
fi
