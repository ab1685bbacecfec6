#!/usr/bin/env bash
# Installs what building, running and testing Orrindale needs on Debian 12 (run as root, or with
# sudo available). Safe to run again: apt-get skips what is already there.
#   deps.sh            build and run    deps.sh --test     and test
#   deps.sh --interop  and test with Apache POI as well
#   deps.sh --windows  the mingw-w64 cross-build and Wine
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev fonts-liberation
    librevenge-dev libgsf-1-dev libmspub-tools libgdk-pixbuf-2.0-dev libpng-dev libgif-dev libmd-dev zlib1g-dev
    librsvg2-common  # gdk-pixbuf's SVG loader: SVG drawings are converted with it
    # libmspub is built from Debian's source with the project's patches (scripts/libmspub.sh):
    # dpkg-dev unpacks the source, boost and ICU headers build it.
    dpkg-dev libboost-dev libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-xlrd python3-olefile poppler-utils
    xvfb xauth
)
case "${1:-}" in
    # LibreOffice and gnumeric open the workbooks in the interop tests (about 60 MB more); an
    # sshd, GNU parallel and rsync run the README's recipe for converting over ssh.
    --test) packages+=(libreoffice-calc-nogui libreoffice-draw-nogui gnumeric
                       openssh-server openssh-client parallel rsync) ;;
    # And Apache POI, which needs a Java development kit to run its check (about 330 MB more;
    # CI installs it, the interop test skips a reader that is not installed).
    --interop) packages+=(libreoffice-calc-nogui libreoffice-draw-nogui gnumeric
                          openssh-server openssh-client parallel rsync
                          libapache-poi-java default-jdk-headless) ;;
    # The Windows cross-build of the core and the COM layer, with Wine to run its tests.
    --windows) packages=(cmake ninja-build g++-mingw-w64-x86-64 wine wine64 libgtest-dev libgmock-dev nsis) ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
# Source entries for `apt-get source`, from which scripts/libmspub.sh builds the reader library
# (added here too, so that a user who installs with su can build without sudo).
if [ "${1:-}" != "--windows" ]; then
    . "$(dirname "$0")/debian-sources.sh"
    orrindale_source_entries
fi
