#!/usr/bin/env bash
# Configures into build/ (once; later runs only apply SHELVARA_WERROR when it is set) and builds everything.
# SHELVARA_WERROR=ON|OFF in the environment turns warnings as errors on or off (./test.sh turns it on).
set -euo pipefail
cd "$(dirname "$0")/.."
options=()
if [ -n "${SHELVARA_WERROR:-}" ]; then
    options+=("-DSHELVARA_WERROR=${SHELVARA_WERROR}")
fi
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
elif [ ${#options[@]} -gt 0 ]; then
    cmake -S . -B build "${options[@]}" > /dev/null
fi
cmake --build build
