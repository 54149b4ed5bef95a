#!/usr/bin/env bash
# Starts the program (the application target, source/app) on an X server (run under tests/support/RunUnderXvfb.sh) with a
# private data root: its start-up log must name the services, its window must show and the default store must load; a
# second copy must hand its file to the running one and end with 0.
set -euo pipefail
exe=$1
root=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- first copy:"; cat "$root/first.log" || true
  echo "--- second copy:"; cat "$root/second.log" 2>/dev/null || true
  exit 1
}
export HOME=$root XDG_DATA_HOME=$root/data XDG_CACHE_HOME=$root/cache XDG_CONFIG_HOME=$root/config
export TESSARO_TEST_APP_GROUP_PATH=$root/appgroup QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0

wait_for() { # pattern file seconds
  for _ in $(seq $(($3 * 10))); do grep -qF -- "$1" "$2" && return 0; sleep 0.1; done
  return 1
}

"$exe" >"$root/first.log" 2>&1 &
pid=$!
wait_for "UI usable" "$root/first.log" 60 || fail "the main page did not come up"
grep -q "WatermarkStore::Load end: .* 14 watermarks" "$root/first.log" || fail "the default store was not loaded"
# The libraries were installed before the start-up log, which names the services.
grep -qF 'Start-up: the service «watermark model: shell and canvas facts» is installed' "$root/first.log" ||
  fail "the start-up log does not name the installed services"
grep -qF 'Start-up: the service «status reporter» is on its default' "$root/first.log" ||
  fail "the start-up log does not name the services on their default"
[ -f "$root/appgroup/mac-single-instance.lock" ] || fail "no lock file in the data root"

# The window shows something: the grabbed screen holds more than a couple of colours.
sleep 0.5
import -window root "$root/screen.png"
colours=$(identify -format %k "$root/screen.png")
[ "$colours" -gt 8 ] || fail "the screen looks blank ($colours colours)"
[ -n "${TESSARO_TEST_SHOT:-}" ] && cp "$root/screen.png" "$TESSARO_TEST_SHOT"

# A second copy hands its file over and ends with 0.
status=0
(cd "$root" && "$exe" "photo one.jpg") >"$root/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second copy ended with $status"
grep -qF "already running" "$root/second.log" || fail "the second copy did not say why it ended"
wait_for "[Ts+ Open] file://$root/photo one.jpg" "$root/first.log" 10 || fail "the file did not reach the running copy"
kill -0 "$pid" || fail "the first copy ended"
echo "OK"
