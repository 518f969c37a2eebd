#!/usr/bin/env bash
# Installs every Debian package KEQ needs to build, test and benchmark.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libx11-dev
  libicu-dev libalglib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core locales
  # The account-locale lists show currency symbols in Devanagari, Bengali,
  # Sinhala and Khmer. Qt shapes those scripts only with a font that has
  # their OpenType tables, and without one it warns once for every installed
  # font it tries ("OpenType support missing") and draws boxes.
  fonts-lohit-deva fonts-lohit-beng-bengali fonts-lklug-sinhala fonts-khmeros
  # A virtual X server for the tests that need a real window system, with a
  # window manager and real clicks for those of window ownership.
  xvfb xauth openbox libxtst-dev
  # The desktop's validator, for the test of the desktop entry.
  desktop-file-utils
  # The system's MIME database: a save dialog keeps a typed extension that
  # it knows ("x.html", "list.xml") and adds the chosen type's to any other.
  shared-mime-info
  clang-14 libclang-rt-14-dev clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests run number texts under a German desktop locale (decimal comma);
# Debian installs no locale but C until one is generated.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -c -f UTF-8 -A /usr/share/locale/locale.alias de_DE.UTF-8
fi
