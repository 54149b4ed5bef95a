#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  clang lld
  clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  qt6-base-dev qt6-base-dev-tools
  libqrencode-dev
  libcurl4-openssl-dev
  libjpeg-dev libpng-dev libheif-dev libexiv2-dev
  libjpeg-turbo-progs
  qt6-image-formats-plugins
  libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-dejavu-extra fonts-noto-color-emoji
  libgeonames-dev qt6-positioning-dev libqt6positioning6-plugins
  libgif-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  ffmpeg
  libopencv-dev opencv-data
  libdlib-dev libdlib-data libblas-dev liblapack-dev
  locales
  libimage-exiftool-perl
  zbar-tools
  libcanberra-dev sound-theme-freedesktop
  xvfb xauth imagemagick
  desktop-file-utils
  valgrind
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale, so that the tests can show stored numbers read right under it.
locale -a | grep -qi de_DE.utf8 || {
  $SUDO sed -i 's/^# *de_DE.UTF-8/de_DE.UTF-8/' /etc/locale.gen
  $SUDO locale-gen
}
