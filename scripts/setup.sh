#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Stillpoint.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config git ccache
  clang libclang-rt-14-dev clang-format lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the program: Qt 6 Widgets and Multimedia, with the GStreamer back end
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6 qt6-qpa-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  fonts-dejavu-core
  # the practice journal: SQLite, EDFlib for EDF+ export, Qt Charts for the trend (its CMake
  # package needs the Qt OpenGL development files, which it does not pull in itself)
  libsqlite3-dev libedf-dev qt6-charts-dev libqt6opengl6-dev
  # headless display and sound for tests and CI
  xvfb xauth pulseaudio pulseaudio-utils
  # independent checks of what the program writes (JPEG decoder, sound analysis)
  libjpeg-turbo-progs imagemagick sox
  # an independent reader of the journal's EDF+ exports
  python3-mne
  # the Bluetooth headset tests: a private message bus and a stand-in Bluetooth service
  dbus python3-dbus python3-gi
  # tools used by the scripts
  procps python3
  # the Windows DLLs: MinGW-w64 cross compiler (POSIX threads), and Wine to test them
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
  # Debian packages (scripts/package.sh) and their checks
  dpkg-dev file lintian desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
