#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer and runs them. Qt's own libraries are not instrumented, so the races
# that the sanitizer reports inside them (its thread pool, its event dispatcher, its atomics) are suppressed
# by scripts/tsan-qt.supp; a report in our code fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/tsan}
# JOBS bounds the build's and the tests' parallel jobs (JOBS=3 on a shared machine).
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_TSAN=ON
# TARGETS narrows the build to some test binaries ("core_tests model_tests"); ctest then runs what was built.
if [ -n "${TARGETS:-}" ]; then
  for target in $TARGETS; do cmake --build "$BUILD_DIR" -j "$JOBS" --target "$target"; done
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
export QT_QPA_PLATFORM=offscreen
# The system's own time zone, named: without TZ glibc re-reads the zone's name on every local-time conversion,
# under a lock the sanitizer cannot see (scripts/tsan-qt.supp).
export TZ=${TZ:-:/etc/localtime}
# die_after_fork=0: tests start helper programs (exiftool, ffprobe) through QProcess after threads exist.
# Known limit of the runtimes on this system: Qt starts a program through clone(), which the runtime
# intercepts as a fork; after such a start GCC 12's runtime can lose the synchronisation of a mutex or
# condition variable between two threads. It then reports a "race" between two accesses made under one
# mutex, names a mutex still held as "already destroyed" and cannot restore the earlier stack without
# history_size=7. A thirty-line program (a QProcess start, then a worker's hand-over under a mutex and a
# condition variable) is reported so in most runs, never without the start; Clang 14's runtime stops
# there with a CHECK failure. The reports of this kind seen so far all came in tests that start a helper.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan-qt.supp halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" -E format_check "$@"
