#!/usr/bin/env bash
# Installs every Debian package the project needs (quietly, only what is missing), then the npm
# packages of the frontend.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-tidy-14
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev zlib1g-dev libdeflate-dev libisal-dev libturbojpeg0-dev libjpeg62-turbo-dev libwebp-dev libopenexr-dev
  libstb-dev libsquish-dev
  librsvg2-dev libcairo2-dev libpugixml-dev
  libsodium-dev libssl-dev libasio-dev libbrotli-dev libcurl4-openssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth libxtst-dev
  gltfpack minisign openssl python3 iproute2
  hyperfine libvips-tools imagemagick webp pngquant libjpeg-turbo-progs pngcheck
  fonts-noto-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node.js (with its npm) comes with the machine image; Debian's own is only the fallback.
if ! command -v npm > /dev/null 2>&1; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing Debian packages: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" > /dev/null
fi

# Frontend packages, exactly as the lock file names them.
if [ -f frontend/package-lock.json ]; then
  if [ ! -d frontend/node_modules ] || [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
    (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
