#!/usr/bin/env bash
# Runs a command on a private test desktop and returns the command's status:
#   a private D-Bus session with an unlocked gnome-keyring (Secret Service),
#   Xvfb on a free display number (started inside that bus, so no keyring prompt can reach it),
#   openbox as window manager and trayer as tray host,
#   private HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME.
# Everything it starts is stopped by pid when the command ends.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 64
fi

ROOT=$(mktemp -d "${TMPDIR:-/tmp}/pastrelo-display.XXXXXX")
chmod 700 "$ROOT"
PIDS=()

cleanup() {
  local i
  for (( i=${#PIDS[@]}-1; i>=0; i-- )); do
    kill "${PIDS[$i]}" 2>/dev/null || true
  done
  for (( i=${#PIDS[@]}-1; i>=0; i-- )); do
    for _ in $(seq 1 50); do
      kill -0 "${PIDS[$i]}" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "${PIDS[$i]}" 2>/dev/null || true
  done
  rm -rf "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # wait_for SECONDS COMMAND...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.05
  done
}

export HOME="$ROOT/home"
export XDG_RUNTIME_DIR="$ROOT/runtime"
export XDG_CONFIG_HOME="$ROOT/home/.config"
export XDG_DATA_HOME="$ROOT/home/.local/share"
export XDG_CACHE_HOME="$ROOT/home/.cache"
export PASTRELO_TEST_TMP="$ROOT/tmp"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$PASTRELO_TEST_TMP"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER

# Session bus.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >/dev/null 2>&1 &
PIDS+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
if ! wait_for 10 test -S "$XDG_RUNTIME_DIR/bus"; then
  echo "with-test-display: the D-Bus session did not start" >&2
  exit 70
fi

# Secret Service: an unlocked login keyring, created on first start.
name_has_owner() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  (echo -n "pastrelo-test-keyring" | exec gnome-keyring-daemon --foreground --unlock --components=secrets) >/dev/null 2>&1 &
  PIDS+=($!)
  if ! wait_for 10 name_has_owner; then
    echo "with-test-display: warning: the Secret Service did not come up" >&2
  fi
fi

# X display on a free number, chosen by the server itself: two runs starting together that
# looked for a free number on their own both took the same one and shared one desktop.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$ROOT/xvfb.log" 2>&1 3>"$ROOT/display" &
PIDS+=($!)
if ! wait_for 15 grep -q '^[0-9][0-9]*$' "$ROOT/display"; then
  echo "with-test-display: Xvfb did not start" >&2
  cat "$ROOT/xvfb.log" >&2
  exit 70
fi
export DISPLAY=":$(cat "$ROOT/display")"
if ! wait_for 15 xdpyinfo -display "$DISPLAY"; then
  echo "with-test-display: Xvfb did not start on $DISPLAY" >&2
  cat "$ROOT/xvfb.log" >&2
  exit 70
fi

openbox --sm-disable >/dev/null 2>&1 &
PIDS+=($!)
wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

trayer --edge top --align right --width 10 --height 24 --SetDockType true >/dev/null 2>&1 &
PIDS+=($!)
wait_for 5 sh -c 'xwininfo -root -tree | grep -qi "\"panel\""' || true

"$@"
status=$?
exit $status
