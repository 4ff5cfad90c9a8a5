#!/usr/bin/env bash
# Builds the program and starts it; arguments go to the program (a condition file name, "/X").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target tarnwick32
exec build/src/tarnwick32 "$@"
