#!/usr/bin/env bash
# Installs what is missing, builds, and starts Shelvara.
set -euo pipefail
cd "$(dirname "$0")"
# The camera of the barcode scanner is read through GStreamer's video4linux source (no test needs it).
./scripts/deps.sh gstreamer1.0-plugins-good
./scripts/build.sh
exec ./build/app/shelvara "$@"
