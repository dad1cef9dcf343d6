#!/bin/sh
# The launcher's choice of driver library, case by case: which libftd2xx.so
# the program loads when started by `vexmoor` in an install tree made up here,
# and what the shared rule (driver-choice.sh, also scripts/start's) says.
# The instrument is mocked with umockdev (descriptions beside this script);
# FTDI's library is stood in for by a copy of the simulated instrument's.
# Usage: launcher_test.sh PACKAGING_DIR PROBE SERIAL_DRIVER_LIB STANDIN_LIB
set -u
packaging="$1"
probe="$2"
here="$(cd "$(dirname "$0")" && pwd)"

if ldconfig -p 2>/dev/null | grep -q 'libftd2xx\.so '; then
  echo "this system has a D2XX library installed: its cases without one cannot be made here"
  exit 77
fi
# In the sanitized build the preload library comes before ASan's runtime.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/bin" "$tree/lib/vexmoor/driver" "$tree/vendor"
cp "$packaging/vexmoor" "$tree/bin/vexmoor"
cp "$probe" "$tree/bin/Vexmoor"
cp "$packaging/driver-choice.sh" "$tree/lib/vexmoor/"
cp "$3" "$tree/lib/vexmoor/driver/libftd2xx.so"
cp "$4" "$tree/vendor/libftd2xx.so"

failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

# Runs a command with the devices named (port, unbound, other, or none).
mocked() {
  devices="$1"
  shift
  set -- -- "$@"
  for device in $(echo "$devices" | tr + ' '); do
    [ "$device" = none ] || set -- -d "$here/$device.umockdev" "$@"
  done
  umockdev-run "$@"
}

# devices, stand-in for FTDI's library on LD_LIBRARY_PATH (yes/no),
# VEXMOOR_DRIVER (- for unset), what the rule says, what the program loads:
# driver (ours), vendor (the stand-in), none (no library found), or
# "refused" (the launcher exits with status 2).
while read -r devices vendor forced rule loads; do
  case "$devices" in '' | '#'*) continue ;; esac
  what="devices $devices, FTDI's library ${vendor}, VEXMOOR_DRIVER=$forced"
  path=""
  [ "$vendor" = yes ] && path="$tree/vendor"
  env_forced=""
  [ "$forced" = - ] || env_forced="VEXMOOR_DRIVER=$forced"

  # shellcheck disable=SC2016 # expanded by the inner shell
  said="$(mocked "$devices" env LD_LIBRARY_PATH="$path" ${env_forced:+"$env_forced"} \
            sh -c '. "$1/lib/vexmoor/driver-choice.sh" && vexmoor_choose_driver' sh "$tree" 2>/dev/null)"
  status=$?
  if [ "$rule" = refused ]; then
    [ "$status" -eq 2 ] || fail "$what: the rule did not refuse it (status $status)"
  else
    if [ "$status" -ne 0 ] || [ "$said" != "$rule" ]; then
      fail "$what: the rule said \"$said\" (status $status), not $rule"
    fi
  fi

  output="$(mocked "$devices" env LD_LIBRARY_PATH="$path" ${env_forced:+"$env_forced"} "$tree/bin/vexmoor" 2>&1)"
  status=$?
  case "$loads" in
    driver) expected="library: $tree/lib/vexmoor/driver/libftd2xx.so" ;;
    vendor) expected="library: $tree/vendor/libftd2xx.so" ;;
    none) expected="library: none" ;;
    refused) expected="" ;;
  esac
  if [ "$loads" = refused ]; then
    [ "$status" -eq 2 ] || fail "$what: vexmoor exited with $status, not 2"
    case "$output" in *library:*) fail "$what: vexmoor started the program" ;; esac
  elif [ "$status" -ne 0 ] || ! printf '%s\n' "$output" | grep -qxF "$expected"; then
    fail "$what: vexmoor ran the program with \"$(printf '%s' "$output" | head -n 1)\" (status $status), not $loads"
  fi
done <<'CASES'
# nothing plugged in: FTDI's library when there is one, else ours (scripts/start: the simulator)
none            no   -       none     driver
none            yes  -       vendor   vendor
other           no   -       none     driver
other           yes  -       vendor   vendor
# the instrument as a serial port: ours, FTDI's library or not
port            no   -       serial   driver
port            yes  -       serial   driver
port+other      yes  -       serial   driver
# plugged in, no serial port (unbound from the kernel's driver): FTDI's library
unbound         yes  -       vendor   vendor
unbound         no   -       vendor   none
# forced
port            yes  vendor  vendor   vendor
unbound         yes  serial  serial   driver
none            no   serial  serial   driver
none            no   usb     refused  refused
CASES

# --trace FILE goes to our driver in its variable, not to the program.
output="$(mocked port "$tree/bin/vexmoor" -style fusion --trace "$tree/wire.log" 2>&1)"
printf '%s\n' "$output" | grep -qxF "arguments: [-style] [fusion]" || fail "--trace: the program was given: $output"
printf '%s\n' "$output" | grep -qxF "trace: $tree/wire.log" || fail "--trace did not reach the driver: $output"
output="$(mocked port "$tree/bin/vexmoor" --trace="$tree/other.log" 2>&1)"
printf '%s\n' "$output" | grep -qxF "trace: $tree/other.log" || fail "--trace=FILE did not reach the driver: $output"
output="$(mocked port "$tree/bin/vexmoor" 2>&1)"
printf '%s\n' "$output" | grep -qxF "trace: -" || fail "without --trace the driver was given a trace: $output"
output="$(mocked unbound env LD_LIBRARY_PATH="$tree/vendor" "$tree/bin/vexmoor" --trace "$tree/wire.log" 2>&1)"
printf '%s\n' "$output" | grep -qxF "trace: -" || fail "--trace with FTDI's library: the variable was set: $output"
printf '%s\n' "$output" | grep -q "records only the calls of Vexmoor's own driver" || fail "--trace with FTDI's library: not said: $output"
mocked none "$tree/bin/vexmoor" --trace >/dev/null 2>&1
[ $? -eq 2 ] || fail "--trace without a file name was not refused"

if [ "$failed" -ne 0 ]; then
  echo "$failed failed"
  exit 1
fi
echo "all cases passed"
