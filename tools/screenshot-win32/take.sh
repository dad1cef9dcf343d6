#!/usr/bin/env bash
# The docs' pictures of the Windows program, taken under wine in a virtual
# display: docs/vexmoor-dialog-windows.png and docs/vexmoor-trend-windows.png;
# with a DPI, at that screen scale in a wine prefix of its own
# (tests/win32/at_dpi.sh): docs/vexmoor-dialog-windows-144dpi.png and
# docs/vexmoor-trend-windows-144dpi.png for 144.
#
#   tools/screenshot-win32/take.sh [DPI]   (after scripts/windows-check has built build-mingw/)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/build-mingw"
dpi="${1:-}"
tool="$out/vexmoor/tools/screenshot-win32/vexmoor_win32_screenshots.exe"
[ -f "$tool" ] || { echo "take.sh: build $tool first (cmake --build build-mingw/vexmoor --target vexmoor_win32_screenshots)" >&2; exit 1; }
. "$root/scripts/wine-env.sh"
trap vexmoor_wine_stop EXIT
work="$(mktemp -d)"
suffix=""
if [ -n "$dpi" ]; then
  suffix="-${dpi}dpi"
  vexmoor_wine_display
  # Wine takes Unix paths for the program's arguments through Z:.
  bash "$root/tests/win32/at_dpi.sh" "$dpi" "$out/vexmoor/wine-${dpi}dpi" "$tool" \
    "Z:${work//\//\\}\\dialog.bmp" "Z:${work//\//\\}\\trend.bmp"
else
  vexmoor_wine_start "$out"
  "$VEXMOOR_WINE" "$tool" "$(winepath -w "$work/dialog.bmp" 2>/dev/null || echo "$work/dialog.bmp")" \
    "$(winepath -w "$work/trend.bmp" 2>/dev/null || echo "$work/trend.bmp")"
fi
convert "$work/dialog.bmp" "$root/docs/vexmoor-dialog-windows$suffix.png"
convert "$work/trend.bmp" "$root/docs/vexmoor-trend-windows$suffix.png"
rm -rf "$work"
echo "take.sh: wrote docs/vexmoor-dialog-windows$suffix.png and docs/vexmoor-trend-windows$suffix.png"
