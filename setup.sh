#!/usr/bin/env bash
# Installs what is missing, builds, and then starts the program (run) or runs
# every test (test). Works as root or through sudo on Debian 12.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${VORB_BUILD_DIR:-$here/build}
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev fonts-dejavu-core
  # Student's t for the E112 statistics
  libboost-math-dev
  # TIFF micrographs
  qt6-image-formats-plugins
  # libtiff's warning handler, to keep microscopes' private tags off stderr
  libtiff-dev
  # the boundary map's smoothing and second derivatives over whole micrographs
  libopencv-dev
  # faces with the widths of Arial and Times New Roman, which the chart and
  # the About box were laid out for, found through fontconfig's substitution
  fontconfig fonts-liberation2
  # the manual page of vorb-cli, the Debian package and their checks
  help2man dpkg-dev file desktop-file-utils appstream lintian
  # the tests read the printed reports back (pdfinfo, pdftotext, pdftoppm)
  poppler-utils
  # a window manager and a key/mouse driver under xvfb, to look at the
  # windows with their title bars (the keypad's title) as a desktop shows
  # them, and to take the manual's pictures
  openbox xdotool
  # the measurement log: Qt SQL's SQLite and PostgreSQL drivers
  libqt6sql6-sqlite libqt6sql6-psql
  # the log's tests start a PostgreSQL server of their own (initdb, pg_ctl)
  postgresql)

usage() { echo "usage: $0 run|test" >&2; exit 2; }
[ $# -eq 1 ] || usage

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

configure_and_build() {
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VORB_CMAKE_ARGS:-}
  cmake --build "$build"
}

case "$1" in
  run)
    install_missing
    configure_and_build
    exec "$build/app/vorb"
    ;;
  test)
    install_missing
    configure_and_build
    ctest --test-dir "$build" --output-on-failure
    ;;
  *) usage ;;
esac
