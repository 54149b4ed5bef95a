#!/usr/bin/env bash
# Formats every C++ file of the project in place.
set -euo pipefail
cd "$(dirname "$0")/.."
find source tests bench $(ls -d tools fuzz 2>/dev/null) -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i --style=file
