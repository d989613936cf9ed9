#!/bin/sh
# Installs every package the build, the tests and the example render need
# (Debian 12). Runs apt-get as root, through sudo when needed.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config git
juce-modules-source
libflac-dev libvorbis-dev libogg-dev
libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev libasound2-dev
libgtest-dev googletest libbenchmark-dev
xvfb xauth x11-utils imagemagick binutils clang-format
fonts-inter fonts-dseg fonts-3270
libcairo2-dev libpango1.0-dev poppler-utils
trash-cli"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
