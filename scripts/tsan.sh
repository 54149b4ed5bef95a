#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer and runs them. Qt's own libraries are not instrumented, so the races
# that the sanitizer reports inside them (its thread pool, its event dispatcher, its atomics) are suppressed
# by scripts/tsan-qt.supp; a report in our code fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/tsan}
# JOBS bounds the build's and the tests' parallel jobs (JOBS=3 on a shared machine).
JOBS=${JOBS:-$(nproc)}
# clang, as the test build (scripts/test.sh): its runtime follows Qt's thread starts, and it compiles the
# unity build faster than gcc.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_TSAN=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON
# TARGETS narrows the build to some test programs ("core_tests model_tests"); ctest then runs the tests of
# those programs only (each program's tests carry its name as their label).
labels=()
if [ -n "${TARGETS:-}" ]; then
  cmake --build "$BUILD_DIR" -j "$JOBS" --target $TARGETS
  labels=(-L "^($(echo $TARGETS | tr ' ' '|'))\$")
else
  cmake --build "$BUILD_DIR" -j "$JOBS"
fi
export QT_QPA_PLATFORM=offscreen
# The system's own time zone, named: without TZ glibc re-reads the zone's name on every local-time conversion,
# under a lock the sanitizer cannot see (scripts/tsan-qt.supp).
export TZ=${TZ:-:/etc/localtime}
# Programs are started through posix_spawn (core/KwChildProgram.h), which the runtime follows. Not through
# QProcess: this Qt starts a child with a shared-memory clone of its own (CLONE_VM | CLONE_VFORK), and the
# runtime's calls in that child change the parent's own state; after one such start GCC 12's runtime loses
# the order a mutex or condition variable gives and reports "races" between accesses made under one mutex,
# and Clang 14's stops with a CHECK failure. die_after_fork=0 keeps a run going should some library still
# fork after threads exist.
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan-qt.supp halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}"
# EXCLUDE: a regular expression of tests left out (the format check: it is the same in every build). A suite
# that hangs (a lock the runtime waits on) fails after 15 minutes; the longest takes about 3 on two cores.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 900 -E "${EXCLUDE:-^format_check\$}" "${labels[@]}" "$@"
