#!/usr/bin/env bash
# Installs every Debian package the engine, its tools, tests and benchmarks need.
# Idempotent: when everything is present it changes nothing and asks no registry.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3 groff-base desktop-file-utils
  clang libclang-rt-14-dev lld clang-format clang-tidy
  libsdl2-dev liblua5.1-0-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libvorbis-dev libogg-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libgtest-dev googletest libgmock-dev libbenchmark-dev
  libpixman-1-dev
  xvfb xauth xdotool x11-apps
  libsamplerate0-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  sound-theme-freedesktop
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
