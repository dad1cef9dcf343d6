# Wine in a virtual X display, for running Vexmoor's Windows programs and
# tests on Linux. Sourced (not run) by scripts/windows-check and any script
# that needs the same:
#
#   . scripts/wine-env.sh
#   vexmoor_wine_packages               # the Debian packages it needs (an array)
#   vexmoor_wine_start "$out" || fail   # prefix in $out/wineprefix, Xvfb, wine server
#   ...                                 # wine64 prog.exe, with DISPLAY set
#   vexmoor_wine_stop                   # the wine server and Xvfb it started
#
# What wine 8 on Debian 12 needs for real windows under a bare X server:
# - its own fonts copied into the prefix's C:\windows\Fonts (fonts-wine):
#   without them "MS Sans Serif" silently becomes another face and the
#   caption buttons draw as letters;
# - the X11 driver's "Managed" = "N": with no window manager on the display,
#   wine then draws the frames itself and moves the keyboard focus, so keys
#   reach the active window.
# Exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES, DISPLAY and VEXMOOR_WINE
# (the wine64 program). Only what it started is stopped.

vexmoor_wine_packages=(wine wine64 fonts-wine xvfb)
VEXMOOR_WINE=/usr/lib/wine/wine64
VEXMOOR_WINESERVER=/usr/lib/wine/wineserver
vexmoor_xvfb_pid=""

# Prepares the prefix once: wineboot, the fonts, the X11 driver's setting.
vexmoor_wine_prefix() {
  local out="$1"
  export WINEPREFIX="$out/wineprefix"
  export WINEDEBUG=-all
  # No Mono or Gecko installer prompts: nothing here needs them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export VEXMOOR_WINE
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env: preparing the wine prefix $WINEPREFIX"
    "$VEXMOOR_WINE" wineboot --init </dev/null >/dev/null 2>&1 || return 1
    # wineboot returns before its server has written everything out.
    "$VEXMOOR_WINESERVER" -w || true
  fi
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ ! -f "$fonts/.vexmoor-fonts" ]; then
    mkdir -p "$fonts" && cp -f /usr/share/wine/fonts/* "$fonts/" && touch "$fonts/.vexmoor-fonts" || return 1
  fi
  if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$VEXMOOR_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1 || return 1
    "$VEXMOOR_WINESERVER" -w || true
  fi
}

# A virtual X display of its own (the first free number), as DISPLAY.
vexmoor_wine_display() {
  local numberFile
  numberFile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  vexmoor_xvfb_pid=$!
  local tries=0
  while [ ! -s "$numberFile" ] && [ $tries -lt 100 ]; do
    kill -0 "$vexmoor_xvfb_pid" 2>/dev/null || break
    sleep 0.1
    tries=$((tries + 1))
  done
  local number
  number="$(tr -dc 0-9 <"$numberFile")"
  rm -f "$numberFile"
  if [ -z "$number" ]; then
    echo "wine-env: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

# Everything: prefix, display, and one wine server for the whole session.
# Left to itself the server quits a moment after each program ends, and a
# program started just then loses its connection ("recvmsg: Connection reset
# by peer"); its background services are started here, away from the output
# of the programs run later.
vexmoor_wine_start() {
  local out="$1"
  mkdir -p "$out"
  vexmoor_wine_prefix "$out" || { echo "wine-env: the wine prefix could not be prepared" >&2; return 1; }
  vexmoor_wine_display || return 1
  "$VEXMOOR_WINESERVER" -p </dev/null >/dev/null 2>&1 || { echo "wine-env: the wine server did not start" >&2; return 1; }
  "$VEXMOOR_WINE" wineboot </dev/null >/dev/null 2>&1 || { echo "wine-env: wine did not start" >&2; return 1; }
}

vexmoor_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then
    "$VEXMOOR_WINESERVER" -k 2>/dev/null || true
  fi
  if [ -n "$vexmoor_xvfb_pid" ]; then
    kill "$vexmoor_xvfb_pid" 2>/dev/null || true
    wait "$vexmoor_xvfb_pid" 2>/dev/null || true
    vexmoor_xvfb_pid=""
  fi
}
