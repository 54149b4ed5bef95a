#!/bin/sh
# Redraws the list icons of the watermark kinds (resources/*Watermark.png) with tools/make-kind-icons,
# built in the given build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/debug}
"$build/tools/make-kind-icons" "$root/resources"
