#!/usr/bin/env bash
# Pictures of the main window's tabs, the login dialog and the folder chooser, under a virtual X
# server with the fonts an operator's desktop has.   usage: screenshots.sh [OUTDIR] [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$top/build/screenshots}
build=${2:-$top/build}
cmake --build "$build" --target ui_screenshots >/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/ui_screenshots" "$out"
echo "screenshots in $out"
