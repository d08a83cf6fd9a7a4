#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Pastrelo needs.
# Idempotent: does nothing when all of them are already present.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config lld
  # clang with its sanitizer and libFuzzer runtimes: the fuzz preset (sanitized unit tests, fuzzers)
  clang libclang-rt-14-dev
  # Qt 6 and the QML modules loaded at run time
  qt6-base-dev qt6-declarative-dev qt6-tools-dev-tools
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-window qml6-module-qtquick-layouts qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
  qml6-module-qttest qt6-qpa-plugins libqt6svg6 qt6-svg-dev
  # image formats beyond PNG, JPEG and GIF (TIFF copies)
  qt6-image-formats-plugins
  # X11
  libx11-dev libxtst-dev libxcb1-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-xinput-dev libxcb-xfixes0-dev
  # libraries of the core
  libssl-dev libsqlite3-dev sqlite3 libicu-dev libpam0g-dev libsecret-1-dev
  libtesseract-dev libleptonica-dev tesseract-ocr-eng tesseract-ocr-ara
  # a model of another script for the tests of Latin lines read by a Cyrillic-locale user; the
  # command-line program for the capture benchmark's peer figures
  tesseract-ocr-rus tesseract-ocr
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts, icons, rendering
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji fonts-noto-cjk adwaita-icon-theme libgl1-mesa-dri
  # the program's own font preference (colour emoji) goes to fontconfig directly
  libfontconfig-dev
  # symbol glyphs of the views and the settings sidebar (family "Material Icons")
  fonts-material-design-icons-iconfont
  # checks the installed desktop entry
  desktop-file-utils
  # assistive technology's view of the panel in the tests (AT-SPI bus and its Python client)
  at-spi2-core python3-pyatspi
  # test display and real X clients (python3-xlib: a clipboard manager of the tests' own)
  xvfb xauth openbox trayer xclip xsel xdotool x11-utils python3-xlib
  # session bus and secret service for the keyring tests
  dbus dbus-x11 gnome-keyring libsecret-tools
  # gio launches desktop entries in the launch-at-login tests
  libglib2.0-bin
  # xdg-open: the desktop's handler for folders and links ("Show in File Manager", download pages)
  xdg-utils
  # openssl makes the throw-away certificates of the TLS tests (update check, GIF download)
  openssl
  # PAM modules used by the authentication tests
  libpam-modules libpam-runtime
  # procps for pgrep/kill in the scripts
  procps
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi

# Another install (unattended upgrades, a second terminal) may hold apt's locks: wait for them
# rather than give up. The install waits by itself; the package lists' lock cannot be waited on,
# so the update is tried again while another process holds it (up to 10 minutes).
APT_WAIT=(-o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]}"
for attempt in $(seq 1 60); do
  if output=$("${SUDO[@]}" apt-get "${APT_WAIT[@]}" update 2>&1); then
    echo "$output"
    break
  fi
  echo "$output" >&2
  if [ "$attempt" -eq 60 ] || ! grep -q "Could not get lock" <<<"$output"; then
    exit 1
  fi
  echo "install-deps: another package manager holds apt's lock; trying again in 10 s" >&2
  sleep 10
done
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${APT_WAIT[@]}" install -y --no-install-recommends "${missing[@]}"
