#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside data with clang (installed when missing) and
# runs each for a short, bounded pass. Extra arguments go to every fuzzer (e.g. -max_total_time=300).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang
fi

BUILD_DIR=${BUILD_DIR:-build/fuzz}
JOBS=${JOBS:-3}
SECONDS_EACH=${SECONDS_EACH:-20}
TARGETS=(KwReadBufferFuzz KwZipFuzz KwIniFileFuzz KwVectorImageFuzz KwImageDecoderFuzz PhotoFilterFuzz
  KwImageMetadataFuzz KwClipboardImageFuzz WatermarkPackageFuzz WatermarkPackageFileFuzz KwAVMetadataFuzz
  KwSvgFuzz KwFontNameTableFuzz KwStringTableFuzz KwSettingsFuzz KwPngTextFuzz ClipArtCatalogueFuzz)
# Targets to run (all by default): ONLY="KwImageMetadataFuzz KwAVMetadataFuzz".
read -r -a RUN <<<"${ONLY:-${TARGETS[*]}}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON \
  -DTESSARO_FUZZ=ON -DTESSARO_TESTS=OFF
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${TARGETS[@]}"

# Seeds: a string record, a container of the empty text, a small INI text, a ".bsvg" triangle, a
# "filter" record of CIBloom without parameters.
corpus="$BUILD_DIR/corpus"
for target in "${TARGETS[@]}"; do mkdir -p "$corpus/$target"; done
printf '\xed\xfe\xba\xab\x00\x00\xc8\x42\x00\xed\xfe\xba\xab\x00\x00\xc8\x42\x04\x00\x00\x00abc\x00' \
  >"$corpus/KwReadBufferFuzz/string-record"
{ printf 'kpiz\x64\x00\x00\x00\x00\x00\x00\x00\x08\x00\x00\x00'; head -c 32 /dev/zero
  printf '\x78\xda\x03\x00\x00\x00\x00\x01'; } >"$corpus/KwZipFuzz/empty"
printf '; store\n[MAIN]\nversion=103\n[WATERMARK 1]\nk="a ;b" ;c\nb=true\nf=0.5\n' >"$corpus/KwIniFileFuzz/store.ini"
{ printf '\xed\xfe\xba\xab\x00\x00\x0d\x43\x01\x00\x00\x00\x00\x01\x00\x00\x00\x00P'
  printf 'm\x00\x00\x00\x00\x00\x00\x00\x00l\x00\x00\x20\x41\x00\x00\x00\x00l\x00\x00\x20\x41\x00\x00\x20\x41.'
  printf '\x01\x00\x00\x00\xff\x00\x00\x00\x00\x00'
  rect='\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x20\x41\x00\x00\x20\x41'
  printf "$rect"'\x01'"$rect$rect"'\x01'; } >"$corpus/KwVectorImageFuzz/triangle.bsvg"

{ printf '\xed\xfe\xba\xab\x00\x00\xcc\x42\xed\xfe\xba\xab\x00\x00\xc8\x42\x08\x00\x00\x00CIBloom\x00'
  printf '\xed\xfe\xba\xab\x00\x00\xc8\x42\x00\x00\x00\x00\x00'; head -c 12 /dev/zero; } >"$corpus/PhotoFilterFuzz/bloom"

# Small pictures in each format the decoders take (ImageMagick), and a progressive JPEG whose header
# claims 11585 x 11585 pixels.
seeds="$corpus/KwImageDecoderFuzz"
for spec in baseline.jpg:"-quality 80" progressive.jpg:"-interlace JPEG" grey.png:"-colorspace Gray" \
  alpha.png:"-alpha set -channel A -evaluate set 50%" a.gif:"" a.bmp:"" a.tif:"" a.webp:""; do
  # shellcheck disable=SC2086
  convert -size 24x16 gradient:red-blue ${spec#*:} "$seeds/${spec%%:*}" 2>/dev/null || true
done
if [ -f "$seeds/progressive.jpg" ]; then
  python3 - "$seeds/progressive.jpg" "$seeds/forged.jpg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
sof = data.index(b'\xff\xc2')
data[sof + 5:sof + 9] = (11585).to_bytes(2, 'big') * 2
open(sys.argv[2], 'wb').write(bytes(data))
PY
fi

# Photos with metadata for the metadata reader: EXIF, GPS, IPTC and XMP entries (exiftool) in a JPEG, a
# PNG, a TIFF, a HEIC and an AVIF file.
seeds="$corpus/KwImageMetadataFuzz"
for name in meta.jpg meta.png meta.tif meta.heic meta.avif; do
  convert -size 24x16 gradient:red-blue "$seeds/$name" 2>/dev/null || continue
  exiftool -q -overwrite_original -Artist="Ann" -Make="Cam" -Model="One" -Orientation#=6 \
    -DateTimeOriginal="2020:01:02 03:04:05" -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 \
    -GPSLongitudeRef=E -XMP-dc:Creator="Ann" -XMP-aux:Lens="Lens 1" -IPTC:Keywords="a" \
    "$seeds/$name" 2>/dev/null || true
done

# Clipboard pictures: the first byte chooses the offer (0 PNG data, 1 JPEG data, 2 a picture in HTML,
# 3 HTML as it is), the rest is the offer.
seeds="$corpus/KwClipboardImageFuzz"
if [ -f "$corpus/KwImageDecoderFuzz/grey.png" ]; then
  { printf '\x00'; cat "$corpus/KwImageDecoderFuzz/grey.png"; } >"$seeds/png"
  { printf '\x02'; cat "$corpus/KwImageDecoderFuzz/grey.png"; } >"$seeds/html-png"
fi
if [ -f "$corpus/KwImageDecoderFuzz/baseline.jpg" ]; then
  { printf '\x01'; cat "$corpus/KwImageDecoderFuzz/baseline.jpg"; } >"$seeds/jpeg"
  { printf '\x01'; head -c 300 "$corpus/KwImageDecoderFuzz/baseline.jpg"; } >"$seeds/truncated-jpeg"
fi
printf '\x03<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">' >"$seeds/html"

# A watermark package of two records.
printf '[MAIN]\n\nversion=103\n\n[WATERMARK 1]\n\nversion=103\ntype=TEXT\nname=Packed\nid=7\ntext=a;b\n\n%b' \
  '[WATERMARK 2]\n\nversion=103\ntype=GRAPHIC\nname=Logo\nid=8.5\nimageFileName=image.png\n' \
  >"$corpus/WatermarkPackageFuzz/package.ts+"
# The stream of a package file (packed by the target: first byte 1) of one record with one file.
ini='[MAIN]\n\nversion=103\n\n[WATERMARK 1]\n\nversion=103\ntype=TEXT\nname=Packed\nid=7\n'
{ printf '\x01\x2b\x73\x74\x2e\x64\x00\x00\x00'; printf "\\x$(printf %02x "$(printf "$ini" | wc -c)")\\x00\\x00\\x00"
  printf "$ini"; printf '\x01\x00\x00\x00\x0a\x00\x00\x00/thumb.png\x00\x03\x00\x00\x00abc\x00\x00\x00\x00'
} >"$corpus/WatermarkPackageFileFuzz/stream"

# Short clips in the containers the video reader meets, with a title and a place; the first byte of a
# seed names its container as the target does (0 MOV, 1 MP4, 3 3GP, 4 Matroska, 5 WebM, 6 AVI, 7 MPEG-TS).
seeds="$corpus/KwAVMetadataFuzz"
for spec in 0:mov:mpeg4 1:mp4:mpeg4 3:3gp:mpeg4 4:mkv:mpeg4 5:webm:libvpx 6:avi:mpeg4 7:ts:mpeg2video; do
  IFS=: read -r byte ext codec <<<"$spec"
  ffmpeg -loglevel error -y -f lavfi -i color=c=red:s=16x16:d=0.2:r=5 -c:v "$codec" -metadata title="Clip" \
    -metadata location="+48.8500+002.3500/" -metadata creation_time="2020-01-02T03:04:05Z" \
    "$seeds/clip.$ext" 2>/dev/null || continue
  { printf "\\x0$byte"; cat "$seeds/clip.$ext"; } >"$seeds/$byte-$ext" && rm -f "$seeds/clip.$ext"
done

# SVG art of each shape the reader takes, with colours, a transform and a path of every command.
printf '%s\n' '<svg viewBox="0 0 24 24"><g transform="translate(1,2) scale(0.5)">' \
  '<rect x="1" y="1" width="8" height="6" fill="#ff0000"/><circle cx="12" cy="12" r="4" stroke="rgb(0,0,255)"/>' \
  '<ellipse cx="5" cy="18" rx="3" ry="2" fill="none"/><polygon points="0,0 4,0 2,3"/>' \
  '<path d="M1 1 L5 1 H7 V5 C8 8 9 9 10 10 S12 12 13 13 Q14 14 15 15 T16 16 A2 2 0 0 1 18 18 Z"/></g></svg>' \
  >"$corpus/KwSvgFuzz/shapes.svg"

# The name table of a font of the system (its bytes, taken with Python's struct from the font file).
font=$(fc-match -f '%{file}' sans 2>/dev/null || true)
if [ -n "$font" ] && [ -f "$font" ]; then
  python3 - "$font" "$corpus/KwFontNameTableFuzz/name" <<'PY' || true
import struct, sys
data = open(sys.argv[1], 'rb').read()
count = struct.unpack('>H', data[4:6])[0]
for i in range(count):
    tag, _, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    if tag == b'name':
        open(sys.argv[2], 'wb').write(data[offset:offset + length])
PY
fi

# The string tables that ship, and each kind of settings file (first byte: 0 a number file, 1 the settings
# record, 2 the user defaults).
head -c 3500 resources/strings/en.strings >"$corpus/KwStringTableFuzz/en.strings" 2>/dev/null || true
printf '\x00\x00\x00\x80\x3f' >"$corpus/KwSettingsFuzz/number"
printf '\x01[Settings]\n\nfuzzQuality=0.8\nfuzzCount=4\nfuzzFlag=false\n' >"$corpus/KwSettingsFuzz/record"
printf '\x02[Fuzz]\nCount=5\nFlag=true\n' >"$corpus/KwSettingsFuzz/defaults"

# PNG files with text chunks, plain and compressed, and the facts chunks (the target adds the signature).
seeds="$corpus/KwPngTextFuzz"
convert -size 8x8 xc:red -set Title "Title" -set Comment "A comment" -define png:compression-level=9 \
  "$seeds/text.png" 2>/dev/null && exiftool -q -overwrite_original -PNG:Author="Ann" -PNG:Copyright="(c)" \
  -PNG:Description="$(head -c 2000 /dev/zero | tr '\0' d)" "$seeds/text.png" 2>/dev/null || true
for f in "$seeds"/*.png; do [ -f "$f" ] && tail -c +9 "$f" >"$f.chunks" && rm -f "$f"; done

# The clip-art catalogue and a list file it names, after a NUL byte.
{ printf '[CLIP_ART]\nfileFormatVersion=104\nbundleVersion=1\n\n[FOLDER 1]\nname=Shapes\nthumbnail=star\n'
  printf 'extListFile=list.txt\n\n[ITEM 1]\nfileName=heart.svg\nfolder=Shapes\nscale0=0.5\n\x00'
  printf 'star\n<monochrome>\nsquare\n<r>1 <g>0 <b>0 <a>1\nround\n\n.\n'; } >"$corpus/ClipArtCatalogueFuzz/catalogue"

# Options of the targets whose inputs run through much code (a package's load, the settings files, the
# clip-art catalogue, a photo's metadata) or many features (a font's name table): libFuzzer's own
# bookkeeping of rare features (its default "entropic" schedule) costs as much as the input itself;
# without it a pass runs two to four times as many inputs.
declare -A OPTIONS=([WatermarkPackageFuzz]="-entropic=0" [KwSettingsFuzz]="-entropic=0" [ClipArtCatalogueFuzz]="-entropic=0"
  [KwImageMetadataFuzz]="-entropic=0" [KwFontNameTableFuzz]="-entropic=0")

export QT_QPA_PLATFORM=offscreen
for target in "${RUN[@]}"; do
  echo "== $target (${SECONDS_EACH} s)"
  # shellcheck disable=SC2086 # the options are words
  "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -print_final_stats=1 \
    ${OPTIONS[$target]:-} "$corpus/$target" "$@"
done
