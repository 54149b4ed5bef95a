#!/usr/bin/env bash
# Sets up a fresh machine, builds the sanitizer test build and runs every test (format check included).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}
# clang compiles the sanitizer build faster than gcc, and a unity build compiles the files of a library or
# test program eight at a time, so that the Qt and GoogleTest headers are read once for eight: on two cores
# with an empty compiler cache the build takes about 15 minutes instead of an hour.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

# The thread sanitizer over the test programs whose code starts threads (scripts/tsan.sh): a race fails the
# run. Only those programs and the libraries they stand on are built (on two idle cores with an empty
# compiler cache about 8 minutes, and 4 of tests). Left out: the format check, and the
# packages' ten thousand damaged imports, read on one thread.
BUILD_DIR=${TSAN_BUILD_DIR:-build/tsan} JOBS=$JOBS EXCLUDE='^(format_check|WatermarkPackageTest)$' \
  TARGETS="tsan_racy_program core_tests imaging_tests model_tests redaction_tests canvas_tests media_tests shell_export_tests" \
  ./scripts/tsan.sh
