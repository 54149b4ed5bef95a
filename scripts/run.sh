#!/usr/bin/env bash
# Installs the packages, builds the optimised program and starts it (arguments go to `tessaro`).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target tessaro
exec ./build/release/source/app/tessaro "$@"
