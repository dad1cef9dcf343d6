#!/usr/bin/env bash
# The Windows packages under wine, as a user gets them:
#
#   package_test.sh installer PACKAGES_DIR E2E_PROGRAM
#     the installer run silently (/S): files under Program Files, the entry
#     in the list of programs, the Start-menu folder with its shortcuts; the
#     installed program started from its shortcuts (through the launcher,
#     into the user's Documents) and driven by the end-to-end test program,
#     which also runs the uninstaller and the installer while the program
#     runs (both must refuse and change nothing); the two shortcuts' logs,
#     each in a folder of its own; then a silent uninstall that must leave
#     nothing behind (files, Start-menu folder, registry keys) but the
#     logs.
#   package_test.sh zip PACKAGES_DIR E2E_PROGRAM
#     the ZIP holds the same files, and the program unpacked from it runs.
#
# Needs wine in a display (scripts/windows-check: scripts/wine-env.sh).
set -uo pipefail
mode="$1"
packages="$(realpath "$2")"
e2e="$(realpath "$3")"
wine="${VEXMOOR_WINE:-/usr/lib/wine/wine64}"
# Shortcuts made by the installer stay in the wine prefix: no menu entries
# for the Linux desktop.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
# What the end-to-end test program checks of an installed or unpacked copy:
# the greeting, a recording's bytes, and the copy without a driver library.
e2e_cases='*Greets*:*SameBytes*:*None*'

failures=0
check() {  # description, then the command that must succeed
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
finish() {
  if [ "$failures" -eq 0 ]; then
    echo "$mode: all checks passed"
    exit 0
  fi
  echo "$mode: $failures checks failed" >&2
  exit 1
}
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
has_key() { "$wine" reg query "$1" >/dev/null 2>&1; }
no_key() { ! has_key "$1"; }
wait_for() {  # seconds, then a command; true once it succeeds
  local seconds="$1"
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The recorder of a copy, on the simulated instrument beside it, in a folder
# of its own: two replies recorded, the log ended with its end marker.
recorder_records() {  # the recorder's Unix path
  local folder
  folder="$(mktemp -d)"
  (cd "$folder" && "$wine" "$(windows_path "$1")" --replies 2 --no-csv >/dev/null 2>&1) &&
    [ "$(wc -l <"$folder/U_z5data.txt")" -eq 4 ] &&
    [ "$(tail -n 1 "$folder/U_z5data.txt")" = "$(printf 'end recording\r\r')" ]
  local status=$?
  rm -rf "$folder"
  return $status
}

installer="$(ls "$packages"/Vexmoor-*-win64.exe 2>/dev/null | head -n 1)"
zip="$(ls "$packages"/Vexmoor-*-win64.zip 2>/dev/null | head -n 1)"

if [ "$mode" = zip ]; then
  [ -f "$zip" ] || { echo "FAILED: no ZIP in $packages" >&2; exit 1; }
  top="$(basename "$zip" .zip)"
  expected="$(printf '%s\n' "$top/LICENSE.txt" "$top/README.md" "$top/Vexmoor.exe" "$top/VexmoorStart.exe" "$top/simulated/" \
    "$top/simulated/Ftd2xx.dll" "$top/simulated/Vexmoor.exe" "$top/simulator.md" "$top/vexmoor-record.exe" \
    "$top/simulated/vexmoor-record.exe" | sort)"
  listed="$(unzip -Z1 "$zip" | sort)"
  check "the ZIP holds the program, the recorder, their simulated copies, the launcher, the licence and the two READMEs, nothing else" \
    test "$listed" = "$expected"
  [ "$listed" = "$expected" ] || diff <(echo "$expected") <(echo "$listed") >&2
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  unzip -q "$zip" -d "$work"
  check "the unpacked program on the simulated instrument, and without a driver library" \
    env VEXMOOR_E2E_FOLDER="$(windows_path "$work/$top")" "$wine" "$e2e" --gtest_filter="$e2e_cases"
  check "the unpacked recorder records on the simulated instrument" \
    recorder_records "$work/$top/simulated/vexmoor-record.exe"
  finish
fi

[ "$mode" = installer ] || { echo "usage: $0 installer|zip PACKAGES_DIR E2E_PROGRAM" >&2; exit 2; }
[ -f "$installer" ] || { echo "FAILED: no installer in $packages" >&2; exit 1; }

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexmoor'
install_dir="$(unix_path 'C:\Program Files\Vexmoor')"
[ -n "$install_dir" ] || { echo "FAILED: winepath does not answer" >&2; exit 1; }
start_menu_root="$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')"
start_menu="$start_menu_root/Vexmoor"
installed() { [ -f "$install_dir/Uninstall.exe" ]; }
all_gone() { [ ! -e "$install_dir" ] && [ ! -e "$start_menu" ] && no_key "$uninstall_key"; }

# A copy left by an earlier run that stopped half-way goes first.
if installed; then
  echo "removing an earlier installation"
  "$wine" "$(windows_path "$install_dir/Uninstall.exe")" /S
  wait_for 60 all_gone || { echo "FAILED: an earlier installation could not be removed" >&2; exit 1; }
fi

check "the installer runs silently (/S) and succeeds" "$wine" "$(windows_path "$installer")" /S
for file in Vexmoor.exe VexmoorStart.exe simulated/Vexmoor.exe simulated/Ftd2xx.dll vexmoor-record.exe \
  simulated/vexmoor-record.exe README.md simulator.md LICENSE.txt Uninstall.exe; do
  check "installed: Program Files\\Vexmoor\\$file" test -f "$install_dir/$file"
done
check "nothing beside the program that could stand in for the driver" test ! -e "$install_dir/Ftd2xx.dll"
check "the installed recorder records on the simulated instrument" \
  recorder_records "$install_dir/simulated/vexmoor-record.exe"
check "in the list of programs: $uninstall_key" has_key "$uninstall_key"
check "... named Vexmoor, with its uninstaller" \
  bash -c '"$1" reg query "$2" 2>/dev/null | tr -d "\r" | grep -Eq "DisplayName +REG_SZ +Vexmoor$" &&
           "$1" reg query "$2" 2>/dev/null | grep -q "UninstallString.*Program Files.*Vexmoor.*Uninstall.exe"' \
  _ "$wine" "$uninstall_key"
check "its folder kept for the next installer: HKLM\\Software\\Vexmoor\\Vexmoor" has_key 'HKLM\Software\Vexmoor\Vexmoor'
for link in "Vexmoor" "Vexmoor (simulated instrument)" "Uninstall"; do
  check "Start menu: Vexmoor\\$link" test -f "$start_menu/$link.lnk"
done
# The user's Documents, where the shortcuts' logs go, is for this test a
# fresh folder of its own (as if it had moved since the installation: the
# launcher must ask for it at each start), and is put back afterwards, with
# the copy the shell keeps of it under "Shell Folders".
explorer='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
documents_value() {  # key: its value "Personal" with its type, or nothing
  "$wine" reg query "$explorer\\$1" /v Personal 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *Personal *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
declare -A documents_before
for key in 'User Shell Folders' 'Shell Folders'; do
  documents_before[$key]="$(documents_value "$key")"
done
documents="$(mktemp -d)"
restore_documents() {
  local key type value
  for key in 'User Shell Folders' 'Shell Folders'; do
    if [ -n "${documents_before[$key]}" ]; then
      type="${documents_before[$key]%% *}"
      value="${documents_before[$key]#* }"
      "$wine" reg add "$explorer\\$key" /v Personal /t "$type" /d "$value" /f >/dev/null 2>&1
    else
      "$wine" reg delete "$explorer\\$key" /v Personal /f >/dev/null 2>&1
    fi
  done
  rm -rf "$documents"
}
trap restore_documents EXIT
"$wine" reg add "$explorer\User Shell Folders" /v Personal /t REG_EXPAND_SZ /d "$(windows_path "$documents")" /f \
  >/dev/null 2>&1 || { echo "FAILED: the user's Documents folder cannot be moved for the test" >&2; exit 1; }

check "the installed program from its Start-menu shortcuts; the uninstaller and the installer while it runs" \
  env VEXMOOR_E2E_START_MENU="$(windows_path "$start_menu")" VEXMOOR_E2E_INSTALLER="$(windows_path "$installer")" \
  "$wine" "$e2e" --gtest_filter="$e2e_cases:*WhileItRuns*:*CannotMakeTheFolder*"
real_log="$documents/Vexmoor/U_z5data.txt"
simulated_log="$documents/Vexmoor/Simulated/U_z5data.txt"
header='Time      t1(C)      t2(C)     t1-t2(C)   R1 (Ohm)  R2 (Ohm)'
check "Vexmoor: its log made in Documents\\Vexmoor, and empty (no instrument)" \
  bash -c '[ -f "$1" ] && [ ! -s "$1" ]' _ "$real_log"
check "Vexmoor (simulated instrument): its recordings in Documents\\Vexmoor\\Simulated" \
  bash -c '[ "$(grep -c "^$2" "$1")" -ge 2 ]' _ "$simulated_log" "$header"

# A second installation over the first (as of a newer version): the first
# is removed by its own uninstaller, then everything is there again, once.
check "the installer runs again over the installation and succeeds" "$wine" "$(windows_path "$installer")" /S
for file in Vexmoor.exe VexmoorStart.exe simulated/Vexmoor.exe simulated/Ftd2xx.dll Uninstall.exe; do
  check "installed again: Program Files\\Vexmoor\\$file" test -f "$install_dir/$file"
done
for link in "Vexmoor" "Vexmoor (simulated instrument)" "Uninstall"; do
  check "Start menu again: Vexmoor\\$link" test -f "$start_menu/$link.lnk"
done
check "in the list of programs again" has_key "$uninstall_key"

# The uninstaller copies itself away and returns at once; its copy does the
# work.
check "the uninstaller runs silently (/S)" "$wine" "$(windows_path "$install_dir/Uninstall.exe")" /S
check "uninstalled within a minute" wait_for 60 all_gone
check "no folder left in Program Files" test ! -e "$install_dir"
check "no Start-menu folder left" test ! -e "$start_menu"
check "no entry left in the list of programs" no_key "$uninstall_key"
check "no registry key left for all users" no_key 'HKLM\Software\Vexmoor'
check "no registry key left for the user" no_key 'HKCU\Software\Vexmoor'
check "the logs left where they are: they are the users' data" test -f "$real_log" -a -f "$simulated_log"
finish
