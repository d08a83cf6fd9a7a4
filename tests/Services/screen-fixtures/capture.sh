#!/usr/bin/env bash
# Remakes the PNG files here from real applications on a private X display:
#   tests/Services/screen-fixtures/capture.sh   (needs chromium, mousepad, xterm, Xvfb, Qt 6,
#                                                 LibreOffice Writer with libreoffice-gtk3, xdotool)
#   tests/Services/screen-fixtures/capture.sh writer   (the Writer files only)
#   tests/Services/screen-fixtures/capture.sh code     (the code blocks only)
# Each file is a region as a user would drag it, cut from a screenshot of the application.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

g++ -std=c++20 -O1 -fPIC "$HERE/grab.cpp" -o "$WORK/grab" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$WORK/grab" --photo "$WORK/day.jpg" "$WORK/night.jpg"
cp "$HERE/light.html" "$HERE/dark.html" "$HERE/notes.txt" "$HERE/code.txt" "$HERE/listing.txt" "$HERE/letter.fodt" "$WORK/"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# display SIZE: a fresh Xvfb of that size, and DISPLAY set to it.
display() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  PIDS=()
  rm -f "$WORK/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do grep -q '^[0-9]' "$WORK/display" 2>/dev/null && break; sleep 0.1; done
  export DISPLAY=":$(cat "$WORK/display")"
}
# run SECONDS COMMAND...: starts an application and gives it time to draw (a browser on a busy
# machine drew nothing in 6 s at scale 2: look at what it cut).
run() {
  local wait=$1; shift
  "$@" >/dev/null 2>&1 &
  PIDS+=($!)
  sleep "$wait"
}
grab() { "$WORK/grab" "$@"; }
browser() { # browser SCALE PAGE
  rm -rf "$WORK/chromium"
  run 12 chromium --no-sandbox --user-data-dir="$WORK/chromium" --no-first-run --disable-gpu --kiosk --window-position=0,0 --window-size=$((1366 * $1)),$((768 * $1)) \
    --force-device-scale-factor="$1" "file://$WORK/$2"
}

# LibreOffice Writer on letter.fodt at 100 %, its window filling the screen, spelling checked as
# typed (the address and the link are squiggled); at scale 2 through GDK_SCALE, as a HiDPI
# desktop runs it. Regions in scale-1 pixels, times the scale; the paragraph's starts over the
# grey beside the page and the page's edge.
writer() {
  export SAL_USE_VCLPLUGIN=gtk3 NO_AT_BRIDGE=1
  # The caret, at the start of the first line, drawn in every grab.
  mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
  printf '[Settings]\ngtk-cursor-blink = false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
  for scale in 1 2; do
    display "$((1366 * scale))x$((768 * scale))"
    profile="$WORK/writer-$scale"
    mkdir -p "$profile/user"
    cat >"$profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
XCU
    rm -f "$WORK/.~lock.letter.fodt#" # left by the last run, it would ask whether to open read-only
    GDK_SCALE=$scale run 1 soffice --writer --norestore --nologo -env:UserInstallation="file://$profile" "$WORK/letter.fodt"
    window=
    for _ in $(seq 120); do
      window=$(xdotool search --name 'letter.fodt - LibreOffice Writer' 2>/dev/null | head -1) && [ -n "$window" ] && break
      sleep 0.5
    done
    [ -n "$window" ] || { echo "capture.sh: Writer opened no window" >&2; exit 1; }
    xdotool windowmove "$window" 0 0 windowsize "$window" $((1366 * scale)) $((768 * scale))
    sleep 6 # the new layout drawn and the spelling checked
    s=$scale
    grab "$HERE/writer-line-x$s.png" $((321*s)) $((225*s)) $((508*s)) $((23*s)) \
         "$HERE/writer-paragraph-x$s.png" $((243*s)) $((252*s)) $((730*s)) $((64*s)) \
         "$HERE/writer-email-x$s.png" $((496*s)) $((320*s)) $((209*s)) $((24*s)) \
         "$HERE/writer-link-x$s.png" $((437*s)) $((348*s)) $((316*s)) $((24*s)) \
         "$HERE/writer-table-x$s.png" $((320*s)) $((371*s)) $((274*s)) $((115*s)) \
         "$HERE/writer-russian-x$s.png" $((321*s)) $((486*s)) $((358*s)) $((20*s))
  done
}
[[ ${1:-} == writer ]] && { writer; exit 0; }

export GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
editor() { # editor POINTS [FILE]
  cat >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" <<KEYS
[org/xfce/mousepad/preferences/view]
font-name='DejaVu Sans Mono $1'
use-default-monospace-font=false
[org/xfce/mousepad/preferences/window]
toolbar-visible=true
[org/xfce/mousepad/state/window]
width=uint32 1300
height=uint32 600
KEYS
  display 1366x768
  run 3 mousepad "$WORK/${2:-notes.txt}"
}
terminal() { # terminal FILE XTERM-OPTIONS...
  local file=$1; shift
  display 1366x768
  run 2 xterm -geometry 100x8+0+0 "$@" -e sh -c "cat '$WORK/$file'; exec sleep 600"
}
# A block of code in the editor at 8 pt and in the terminal's bitmap font, and a line of a listing.
code() {
  editor 8 code.txt
  grab "$HERE/mousepad-8-block.png" 3 97 320 80
  terminal code.txt -fn fixed
  grab "$HERE/xterm-fixed-block.png" 1 3 320 82 \
       "$HERE/xterm-fixed-code-short.png" 1 42 288 13
  terminal listing.txt -fn fixed
  grab "$HERE/xterm-fixed-listing.png" 1 43 354 12
}
[[ ${1:-} == code ]] && { code; exit 0; }

# Chromium, light page, at scale 1 and 2 (regions in page pixels, times the scale).
for scale in 1 2; do
  display "$((1366 * scale))x$((768 * scale))"
  browser "$scale" light.html
  s=$scale
  grab "$HERE/chromium-line-x$s.png" $((14*s)) $((16*s)) $((566*s)) $((28*s)) \
       "$HERE/chromium-link-x$s.png" $((14*s)) $((56*s)) $((508*s)) $((28*s)) \
       "$HERE/chromium-serif-x$s.png" $((14*s)) $((96*s)) $((590*s)) $((52*s)) \
       "$HERE/chromium-code-x$s.png" $((18*s)) $((168*s)) $((630*s)) $((76*s)) \
       "$HERE/chromium-dark-block-x$s.png" $((14*s)) $((258*s)) $((652*s)) $((96*s)) \
       "$HERE/chromium-table-x$s.png" $((16*s)) $((386*s)) $((188*s)) $((116*s)) \
       "$HERE/chromium-photo-x$s.png" $((756*s)) $((16*s)) $((250*s)) $((170*s)) \
       "$HERE/chromium-russian-x$s.png" $((754*s)) $((338*s)) $((400*s)) $((24*s))
done

# Chromium, dark page.
display 1366x768
browser 1 dark.html
grab "$HERE/chromium-dark-line.png" 14 16 460 28 \
     "$HERE/chromium-dark-link.png" 14 56 392 28 \
     "$HERE/chromium-dark-paragraph.png" 14 96 644 52 \
     "$HERE/chromium-dark-photo.png" 756 16 250 170

# Mousepad at 8 and 14 pt, its toolbar shown; the first line's caret and the view's left edge
# are in the regions that start at x 0.
editor 8
grab "$HERE/mousepad-8-line.png" 0 96 380 16 \
     "$HERE/mousepad-8-link.png" 2 110 372 15 \
     "$HERE/mousepad-8-code.png" 2 123 312 15 \
     "$HERE/mousepad-8-paragraph.png" 2 96 432 56 \
     "$HERE/mousepad-toolbar.png" 4 30 640 36
editor 14
grab "$HERE/mousepad-14-line.png" 0 96 690 26 \
     "$HERE/mousepad-14-link.png" 2 120 684 25 \
     "$HERE/mousepad-14-code.png" 2 143 570 25 \
     "$HERE/mousepad-14-paragraph.png" 2 96 790 96

# xterm: the bitmap font, DejaVu Sans Mono at 11 pt and at twice that (a scale 2 screen).
terminal notes.txt -fn fixed
grab "$HERE/xterm-fixed-line.png" 2 2 380 14 \
     "$HERE/xterm-fixed-link.png" 2 15 370 14 \
     "$HERE/xterm-fixed-code.png" 2 28 320 14 \
     "$HERE/xterm-fixed-paragraph.png" 2 2 440 66
terminal notes.txt -fa "DejaVu Sans Mono" -fs 11
grab "$HERE/xterm-dejavu-line.png" 2 2 570 19 \
     "$HERE/xterm-dejavu-link.png" 2 20 560 19 \
     "$HERE/xterm-dejavu-paragraph.png" 2 2 650 78
terminal notes.txt -fa "DejaVu Sans Mono" -fs 22
grab "$HERE/xterm-dejavu-x2-link.png" 2 39 1110 38 \
     "$HERE/xterm-dejavu-x2-code.png" 2 76 930 38 \
     "$HERE/xterm-dejavu-x2-paragraph.png" 2 2 1290 150

writer
