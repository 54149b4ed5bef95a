#!/usr/bin/env bash
# Runs the program's self-test ("--ts-autotest") with a private data root and input files made here, then
# opens what it wrote and checks it.
#   AutotestRun.sh <tessaro> <autotest_probe> <run> <platform>
#   run: photo (import, watermark, export of a photo), video (the video-share run), files (the Files-picker
#        run), unwritable (the photo run into a folder it cannot write: must report FAIL and exit non-zero),
#        readonly (the photo run over a data folder it cannot write: it carries on without its single-instance
#        lock and exports as the photo run does)
#   platform: offscreen, or xcb (under RunUnderXvfb.sh: a real window)
# Exit status 77 (the CTest's skip code) when the part of the program the run needs is not in this build.
set -euo pipefail
exe=$1
probe=$2
run=$3
platform=$4
root=$(mktemp -d)
cleanup() { rm -rf "$root"; }
trap cleanup EXIT
log=$root/run.log
folder=$root/home/tmp
mkdir -p "$folder" "$root/appgroup"
fail() {
  echo "FAIL: $*"
  echo "--- program output:"
  cat "$log" 2>/dev/null || true
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
if [ -n "${TESSARO_AUTOTEST_PENDING:-}" ]; then skip "$TESSARO_AUTOTEST_PENDING"; fi

# ---- Pixel probes (autotest_probe): "<count> <x> <y> <width> <height>" of the matching pixels.
count_of() { set -- $1; echo "$1"; }
width_of() { set -- $1; echo "$4"; }
pixel_near() { # file x y #rrggbb tolerance: every channel of the pixel at x,y is within the tolerance
  local r g b c=$4 tolerance=$5 d
  read -r r g b < <("$probe" "$1" pixel "$2" "$3")
  for d in $((r - 16#${c:1:2})) $((g - 16#${c:3:2})) $((b - 16#${c:5:2})); do
    [ "${d#-}" -le "$tolerance" ] || { echo "pixel $2,$3 is $r $g $b"; return 1; }
  done
}

# The photo: a blue field with a green lower-right quarter, and the EXIF of a camera. The first watermark
# of the default store, the photo date in a warm yellow, is the one the run activates.
blue='#1f4e8c'
green='#2a7a3a'
make_photo() { # path
  convert -size 640x480 "xc:$blue" -fill "$green" -draw 'rectangle 320,240 639,479' "$1"
  exiftool -q -q -overwrite_original -Make=TessaroTest -Model=Probe '-DateTimeOriginal=2021:07:04 10:30:00' \
    '-CreateDate=2021:07:04 10:30:00' -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 \
    -GPSLongitudeRef=E "$1"
}
# The clip: one second of the same blue at 15 frames a second, with a tone.
make_clip() { # path
  ffmpeg -v error -y -f lavfi -i "color=c=0x1f4e8c:s=320x240:r=15:d=1" -f lavfi -i "sine=f=440:d=1" \
    -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest -metadata creation_time=2021-07-04T10:30:00Z "$1"
}

export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CACHE_HOME=$root/cache XDG_CONFIG_HOME=$root/config
export TESSARO_TEST_APP_GROUP_PATH=$root/appgroup QT_QPA_PLATFORM=$platform
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0
shot=$root/window.png
args=(--ts-autotest)
runner=()
case $run in
  photo | unwritable | readonly) make_photo "$folder/ts-autotest-input.png" ;;
  video)
    make_clip "$folder/ts-autotest-input.mov"
    args+=(--ts-autotest-video-share)
    ;;
  files)
    make_photo "$folder/ts-autotest-file-1.png"
    make_photo "$folder/ts-autotest-file-3.png"
    make_photo "$folder/ts-autotest-file-2.png"
    args+=(--ts-autotest-files)
    ;;
  *) fail "unknown run $run" ;;
esac
if [ "$run" != files ] && [ "$run" != unwritable ]; then export TESSARO_AUTOTEST_SHOT=$shot; fi

if [ "$run" = unwritable ] || [ "$run" = readonly ]; then
  # A folder the program cannot write to. Root writes anywhere, so then the program runs as nobody over a
  # data root of its own (with its own copy of the program when nobody cannot reach the build).
  if [ "$(id -u)" = 0 ]; then
    runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    if ! "${runner[@]}" test -x "$exe" || ! "${runner[@]}" test -r "${TESSARO_RESOURCES:-/}"; then
      cp "$exe" "$root/tessaro" && exe=$root/tessaro
      cp -r "$TESSARO_RESOURCES" "$root/resources" && export TESSARO_RESOURCES=$root/resources
    fi
    chown -R 65534:65534 "$root"
    chmod 755 "$root"
  fi
  if [ "$run" = unwritable ]; then chmod 555 "$folder"; else chmod 555 "$root/appgroup"; fi
fi

status=0
(cd "$root" && timeout 60 "${runner[@]}" "$exe" "${args[@]}") >"$log" 2>&1 || status=$?
grep '^AUTOTEST' "$log" || true
pass_lines=$(grep -c '^AUTOTEST PASS: ' "$log" || true)
fail_lines=$(grep -c '^AUTOTEST FAIL: ' "$log" || true)

case $run in
  unwritable)
    [ "$status" -ne 0 ] || fail "the run into an unwritable folder ended with 0"
    grep -qx 'AUTOTEST FAIL: export' "$log" || fail "no FAIL line for the export"
    [ "$fail_lines" = 1 ] || fail "$fail_lines FAIL lines"
    [ ! -e "$folder/ts-autotest-output.jpg" ] || fail "an output file was written"
    echo "OK: the export into an unwritable folder failed (exit $status)"
    exit 0
    ;;
  files)
    [ "$status" = 0 ] || fail "the Files-picker run ended with $status"
    [ "$(grep '^AUTOTEST' "$log" | tr '\n' ' ')" = \
      "AUTOTEST PASS: start AUTOTEST PASS: files-picker-multiple AUTOTEST PASS: files-picker-tray " ] ||
      fail "unexpected report lines"
    echo "OK: the Files picker handed both files to the tray"
    exit 0
    ;;
esac

if [ -n "${TESSARO_TEST_SHOT:-}" ] && [ -f "$shot" ]; then cp "$shot" "$TESSARO_TEST_SHOT"; fi
# The window, grabbed once the watermark was active: the photo and the watermark are on screen.
[ -f "$shot" ] || fail "no picture of the window"
[ "$(identify -format %k "$shot")" -gt 8 ] || fail "the window looks blank"
photo=$("$probe" "$shot" near "$blue" 16)
mark=$("$probe" "$shot" warm)
echo "window: $(identify -format %wx%h "$shot"), photo pixels: $photo, watermark pixels: $mark"
window_skipped=
if [ -n "${TESSARO_AUTOTEST_WINDOW_PENDING:-}" ]; then
  window_skipped="the window checks: $TESSARO_AUTOTEST_WINDOW_PENDING"
else
  [ "$(count_of "$photo")" -gt 20000 ] || fail "the window does not show the photo"
  [ "$(count_of "$mark")" -gt 20 ] || fail "the window shows no watermark"
fi

if grep -q 'is not available in this build' "$log"; then
  skip "the $run export is not in this build yet ($(grep -o '[^:]*is not available in this build.' "$log" | head -1))"
fi
[ "$status" = 0 ] || fail "the $run run ended with $status"
[ "$fail_lines" = 0 ] || fail "a step failed"

if [ "$run" = photo ] || [ "$run" = readonly ]; then
  [ "$pass_lines" = 7 ] || fail "$pass_lines PASS lines, not 7"
  [ "$(grep '^AUTOTEST' "$log" | sed 's/^AUTOTEST PASS: //' | tr '\n' ' ')" = \
    "start watermark-store test-image import activate-watermark export complete " ] || fail "steps out of order"
  out=$folder/ts-autotest-output.jpg
  [ -s "$out" ] || fail "no output photo"
  [ "$(identify -format %m "$out")" = JPEG ] || fail "the output is not a JPEG"
  [ "$(identify -format %wx%h "$out")" = 640x480 ] || fail "the output is $(identify -format %wx%h "$out")"
  pixel_near "$out" 160 200 "$blue" 16 || fail "the photo's blue is gone"
  pixel_near "$out" 480 360 "$green" 16 || fail "the photo's green is gone"
  mark=$("$probe" "$out" warm)
  echo "output: watermark pixels: $mark"
  [ "$(count_of "$mark")" -gt 50 ] || fail "the output shows no watermark"
  [ "$(width_of "$mark")" -lt 320 ] || fail "the watermark spreads over the photo"
  # The camera's metadata goes along; the export marks the file as its own.
  tag() { exiftool -s -s -s "-$1" "$out"; }
  [ "$(tag DateTimeOriginal)" = "2021:07:04 10:30:00" ] || fail "DateTimeOriginal is '$(tag DateTimeOriginal)'"
  [ "$(tag Make)" = TessaroTest ] || fail "Make is '$(tag Make)'"
  [ "$(tag ExifVersion)" = 0232 ] || fail "ExifVersion is '$(tag ExifVersion)'"
  [ -n "$(tag GPSLatitude)" ] || fail "the location was dropped"
  tag Software | grep -q 'Tessaro+' || fail "Software is '$(tag Software)'"
  if [ "$run" = readonly ]; then
    grep -q 'carries on without its single-instance lock' "$log" || fail "no word of the lock it could not take"
    [ ! -e "$root/appgroup/group.tessaro" ] || fail "something was written into the read-only data folder"
  fi
  echo "OK: the photo was imported, watermarked and exported"
else
  [ "$(grep '^AUTOTEST' "$log" | sed 's/^AUTOTEST PASS: //' | tr '\n' ' ')" = \
    "start watermark-store test-image import activate-watermark video-share " ] || fail "unexpected steps"
  out=$folder/ts-autotest-output.mov
  [ -s "$out" ] || fail "no shared video"
  streams=$(ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 "$out" | tr '\n' ' ')
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out")
  echo "output video: streams $streams, ${duration}s"
  [[ $streams == *"video,320,240"* ]] || fail "no 320x240 video stream"
  [[ $streams == *"audio"* ]] || fail "the sound was lost"
  awk -v d="$duration" 'BEGIN { exit !(d > 0.7 && d < 1.5) }' || fail "the video lasts ${duration}s"
  ffmpeg -v error -y -ss 0.5 -i "$out" -frames:v 1 "$root/frame.png"
  mark=$("$probe" "$root/frame.png" warm)
  echo "frame: watermark pixels: $mark"
  pixel_near "$root/frame.png" 100 100 "$blue" 16 || fail "the video's picture is gone"
  [ "$(count_of "$mark")" -gt 15 ] || fail "the video frame shows no watermark"
  echo "OK: the video was imported, watermarked and shared"
fi
if [ -n "$window_skipped" ]; then skip "$window_skipped"; fi
