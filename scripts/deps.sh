#!/usr/bin/env bash
# Installs what building, running and testing Orrindale needs on Debian 12 (run as root, or with
# sudo available). Safe to run again: apt-get skips what is already there.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev fonts-liberation
    libmspub-dev librevenge-dev libgsf-1-dev libmspub-tools libgdk-pixbuf-2.0-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-xlrd python3-olefile poppler-utils
    xvfb xauth
)
if [ "${1:-}" = "--test" ]; then
    packages+=(libreoffice-calc-nogui)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
