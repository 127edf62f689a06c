#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors (as CI does), and runs every test through ctest
# (offscreen, on a private session bus).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
SHELVARA_WERROR=ON ./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc 2>/dev/null || echo 2)
exec dbus-run-session -- ctest --test-dir build --output-on-failure -j "$jobs" "$@"
