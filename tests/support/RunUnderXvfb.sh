#!/usr/bin/env bash
# Runs a command on a private X server of its own and keeps the command's exit status:
#   RunUnderXvfb.sh <command> [arguments...]
# The server chooses a free display itself (-displayfd), so runs started at the same time never race for
# one, and nothing is left behind when the command ends. TESSARO_XVFB_SCREEN sets the screen
# (width x height x depth, default 1400x1000x24).
set -u
dir=$(mktemp -d)
xpid=
finish() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
Xvfb -displayfd 3 -screen 0 "${TESSARO_XVFB_SCREEN:-1400x1000x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
xpid=$!
for _ in $(seq 1 400); do
  [ -s "$dir/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.05
done
display=$(head -n 1 "$dir/display" 2>/dev/null)
if [ -z "$display" ]; then
  echo "RunUnderXvfb: the X server did not start" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
"$@"
