#!/bin/sh
# Rebuilds the clip-art pieces of resources/ from their sources in art/clip-art/: the SVG drawings
# through the converter (tools/svg2bsvg, built in the given build folder) and the bitmap pieces
# through art/clip-art/make-bitmaps.py. Raise bundleVersion in resources/ClipArt.ini after a change,
# so that cached thumbnails are made anew.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/debug}
"$build/tools/svg2bsvg" -d "$root/resources" "$root"/art/clip-art/*.svg
python3 "$root/art/clip-art/make-bitmaps.py" "$root/resources"
