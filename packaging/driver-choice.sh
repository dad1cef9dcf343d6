# shellcheck shell=sh
# Which D2XX driver library can open the Quorvantex Z5: one rule for the
# `vexmoor` launcher (installed as lib/vexmoor/driver-choice.sh) and for
# scripts/start in a clone. Sourced by both (POSIX sh); defines functions only.
#
#   vexmoor_choose_driver   prints one word:
#     vendor  FTDI's D2XX library (whatever the system's library search finds);
#     serial  Vexmoor's own driver, over the kernel's serial port;
#     none    nothing plugged in and no D2XX library installed: the caller's
#             own default (the launcher: serial; scripts/start: the simulator).
#   VEXMOOR_DRIVER=vendor or serial picks one on purpose; any other value is
#   refused: a message on standard error and status 2.
#
# The instrument decides before the library does. While the kernel's serial
# driver (ftdi_sio) holds it as a serial port, FTDI's library cannot open it,
# so a port means our driver, installed D2XX library or not. Plugged in with
# no port (the optional rule unbinds ftdi_sio, or another program has claimed
# the USB interface) means FTDI's library, as ours needs the port. Nothing
# plugged in: FTDI's library when the system has one, as before.

vexmoor_instrument_description="Quorvantex Z5 RevavaZevod"

# Prints "port" (a USB device with the instrument's description whose
# interface has a serial port: /sys/bus/usb/devices/1-2/1-2:1.0/ttyUSB0, or
# .../tty/ttyACM0), "usb" (such a device, no port) or "none".
vexmoor_instrument_state() {
  _vexmoor_state=none
  for _vexmoor_product in /sys/bus/usb/devices/*/product; do
    [ -f "$_vexmoor_product" ] || continue
    _vexmoor_text=""
    read -r _vexmoor_text <"$_vexmoor_product" 2>/dev/null || [ -n "$_vexmoor_text" ] || continue
    [ "$_vexmoor_text" = "$vexmoor_instrument_description" ] || continue
    _vexmoor_state=usb
    for _vexmoor_tty in "${_vexmoor_product%/product}"/*:*/tty*; do
      if [ -e "$_vexmoor_tty" ]; then
        echo port
        return 0
      fi
    done
  done
  echo "$_vexmoor_state"
}

# Whether the system's library search finds a libftd2xx.so: the loader's
# cache, or a directory of LD_LIBRARY_PATH.
vexmoor_system_has_d2xx() {
  # ldconfig lives in /sbin, which is not on every user's PATH.
  for _vexmoor_ldconfig in /sbin/ldconfig /usr/sbin/ldconfig ldconfig; do
    if command -v "$_vexmoor_ldconfig" >/dev/null 2>&1; then
      "$_vexmoor_ldconfig" -p 2>/dev/null | grep -q 'libftd2xx\.so ' && return 0
      break
    fi
  done
  _vexmoor_ifs="$IFS"
  IFS=:
  for _vexmoor_dir in ${LD_LIBRARY_PATH:-}; do
    if [ -n "$_vexmoor_dir" ] && [ -e "$_vexmoor_dir/libftd2xx.so" ]; then
      IFS="$_vexmoor_ifs"
      return 0
    fi
  done
  IFS="$_vexmoor_ifs"
  return 1
}

vexmoor_choose_driver() {
  case "${VEXMOOR_DRIVER:-}" in
    vendor | serial)
      echo "$VEXMOOR_DRIVER"
      return 0
      ;;
    "") ;;
    *)
      echo "vexmoor: VEXMOOR_DRIVER must be \"vendor\" (FTDI's D2XX library) or \"serial\" (Vexmoor's own driver), not \"$VEXMOOR_DRIVER\"" >&2
      return 2
      ;;
  esac
  case "$(vexmoor_instrument_state)" in
    port) echo serial ;;
    usb) echo vendor ;;
    *) if vexmoor_system_has_d2xx; then echo vendor; else echo none; fi ;;
  esac
}
