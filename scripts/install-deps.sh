#!/usr/bin/env bash
# Installs the Debian packages that lumarel needs (idempotent). Usage:
#   scripts/install-deps.sh [bench|web]  "bench" adds the benchmark-only packages; "web"
#   adds the web build's (Emscripten, and the page's Zstandard decoder fzstd from npm as
#   app/web/deps/package-lock.json pins it) and its browser tests' (Chromium, and
#   puppeteer-core from npm as tests/web/package-lock.json pins it).
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzstd-dev zstd libpng-dev libjpeg-dev libcli11-dev
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
  xvfb xauth x11-apps imagemagick libxtst6
  clang clang-format libclang-rt-14-dev
  libpixman-1-dev
  pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-dev
)
if [ "${1:-}" = "bench" ]; then
  packages+=(libfaiss-dev libopenblas0-openmp libomp-14-dev)
fi
if [ "${1:-}" = "web" ]; then
  packages+=(emscripten chromium fonts-dejavu-core)
  # Node.js and npm come with emscripten's dependencies unless the machine has its own.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

# The npm packages, exactly as the lock files pin them: the browser tests' (tests/web/) and
# the page's Zstandard decoder (app/web/deps/); each again only when its lock file changed.
npm_packages() {
  [ "${1:-}" = "web" ] || return 0
  local root dir
  root="$(cd "$(dirname "$0")/.." && pwd)"
  for dir in "$root/tests/web" "$root/app/web/deps"; do
    if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
       [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      echo "Installing the npm packages of ${dir#"$root"/} (its package-lock.json)"
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
}

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages "${1:-}"
  exit 0
fi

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
npm_packages "${1:-}"
