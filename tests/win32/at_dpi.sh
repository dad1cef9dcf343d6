#!/usr/bin/env bash
# Runs a Windows test program under wine at another screen scale: in a wine
# prefix of its own (made once, as scripts/wine-env.sh makes one) whose
# screen is set to DPI dots per inch, on the caller's virtual display
# (scripts/windows-check's). The program is told the DPI it should find in
# VEXMOOR_TEST_EXPECTED_DPI. Its wine server ends by itself when the program
# has ended; this script waits for that.
#
#   at_dpi.sh DPI FOLDER PROGRAM [ARGUMENT...]   (the prefix in FOLDER/wineprefix)
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: at_dpi.sh DPI FOLDER PROGRAM [ARGUMENT...]" >&2; exit 2; }
dpi="$1"
folder="$2"
shift 2
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/scripts/wine-env.sh"
[ -n "${DISPLAY:-}" ] || { echo "at_dpi.sh: no DISPLAY: run it in scripts/windows-check's virtual display" >&2; exit 2; }

mkdir -p "$folder" && vexmoor_wine_prefix "$folder" || { echo "at_dpi.sh: the wine prefix could not be prepared" >&2; exit 1; }
# The screen's DPI, which wine reads when a program starts.
if ! grep -qi "\"LogPixels\"=dword:$(printf '%08x' "$dpi")" "$WINEPREFIX/user.reg"; then
  "$VEXMOOR_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1 || { echo "at_dpi.sh: could not set the DPI" >&2; exit 1; }
  "$VEXMOOR_WINESERVER" -w
fi

VEXMOOR_TEST_EXPECTED_DPI="$dpi" "$VEXMOOR_WINE" "$@"
status=$?
"$VEXMOOR_WINESERVER" -w
exit "$status"
