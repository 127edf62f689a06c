#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need, and those named as arguments, when
# any is missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libicu-dev libsqlite3-dev libpugixml-dev libxml2-dev
    qt6-multimedia-dev libzxing-dev libtesseract-dev tesseract-ocr-eng
    libgtest-dev libgmock-dev libbenchmark-dev
    dbus dbus-bin poppler-utils fonts-dejavu-core xdg-utils desktop-file-utils perl
    xvfb openbox xdotool wmctrl x11-utils
    "$@"
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
