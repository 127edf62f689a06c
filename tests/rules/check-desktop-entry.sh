#!/usr/bin/env bash
# The desktop entry as the desktop's own checker sees it: it fails on errors and warnings and also on
# hints (two main categories put the program twice into the application menu).
set -euo pipefail
entry="$1/resources/desktop/shelvara.desktop"
out="$(desktop-file-validate "$entry" 2>&1)" || { echo "$out"; exit 1; }
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
