#!/usr/bin/env bash
# The docs' pictures of the Windows program, taken under wine in a virtual
# display: docs/vexmoor-dialog-windows.png and docs/vexmoor-trend-windows.png.
#
#   tools/screenshot-win32/take.sh   (after scripts/windows-check has built build-mingw/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-mingw"
tool="$out/vexmoor/tools/screenshot-win32/vexmoor_win32_screenshots.exe"
[ -f "$tool" ] || { echo "take.sh: build $tool first (cmake --build build-mingw/vexmoor --target vexmoor_win32_screenshots)" >&2; exit 1; }
. "$root/scripts/wine-env.sh"
trap vexmoor_wine_stop EXIT
vexmoor_wine_start "$out"
work="$(mktemp -d)"
"$VEXMOOR_WINE" "$tool" "$(winepath -w "$work/dialog.bmp" 2>/dev/null || echo "$work/dialog.bmp")" \
  "$(winepath -w "$work/trend.bmp" 2>/dev/null || echo "$work/trend.bmp")"
convert "$work/dialog.bmp" "$root/docs/vexmoor-dialog-windows.png"
convert "$work/trend.bmp" "$root/docs/vexmoor-trend-windows.png"
rm -rf "$work"
echo "take.sh: wrote docs/vexmoor-dialog-windows.png and docs/vexmoor-trend-windows.png"
