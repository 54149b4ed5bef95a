#!/usr/bin/env bash
# Builds the optimised benchmark build and runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON -DTESSARO_TESTS=OFF
cmake --build build/bench -j "$(nproc)"
./build/bench/bench/tessaro_bench "$@"
