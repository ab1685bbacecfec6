#!/usr/bin/env bash
# Installs what building, running and testing Orrindale needs on Debian 12 (run as root, or with
# sudo available). Safe to run again: apt-get skips what is already there.
#   deps.sh            build and run the program (scripts/run.sh)
#   deps.sh --test     and test (scripts/test.sh)
#   deps.sh --interop  and test with Apache POI as well (CI)
#   deps.sh --windows  the mingw-w64 cross-build and Wine
#   deps.sh --screenshots  what the screenshot scripts need
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config python3
    qt6-base-dev libxkbcommon-dev fonts-liberation  # (Qt looks for xkbcommon at configure)
    librevenge-dev libicu-dev libgsf-1-dev libgdk-pixbuf-2.0-dev libpng-dev libgif-dev libmd-dev zlib1g-dev
    librsvg2-common  # gdk-pixbuf's SVG loader: SVG drawings are converted with it
    # FreeType and the fonts metric-compatible with Publisher's common ones (Liberation above for
    # Arial, Times New Roman, Courier New; Carlito for Calibri, Caladea for Cambria): the reader
    # lays out stories that run through linked frames with them.
    libfreetype-dev fonts-crosextra-carlito fonts-crosextra-caladea
    # libmspub is built from Debian's source with the project's patches (scripts/libmspub.sh):
    # dpkg-dev unpacks the source, boost and ICU headers build it.
    dpkg-dev libboost-dev
    file  # cpack's .deb works out the package's library dependencies with it
)
# The tests and benchmarks: GoogleTest, Google Benchmark, readers of the workbooks and documents,
# a virtual display for the window tests, pub2raw for the benchmarks.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    python3-xlrd python3-olefile poppler-utils libmspub-tools
    xvfb xauth
    fonts-dejavu-core  # a Debian desktop's own font, wider than Arial: the window's captions are fitted to it
)
case "${1:-}" in
    --test | --interop) packages+=("${test_packages[@]}") ;;
esac
case "${1:-}" in
    # LibreOffice and gnumeric open the workbooks in the interop tests (about 60 MB more); the
    # ssh client, GNU parallel and rsync run the README's recipe for converting over ssh. Its
    # sshd is not installed (the package would start an ssh service): scripts/fetch-sshd.sh
    # unpacks one into the build folder, and the test runs it on a port of its own.
    --test) packages+=(libreoffice-calc-nogui libreoffice-draw-nogui gnumeric
                       openssh-client parallel rsync) ;;
    # And Apache POI, which needs a Java development kit to run its check (about 330 MB more;
    # CI installs it, the interop test skips a reader that is not installed).
    --interop) packages+=(libreoffice-calc-nogui libreoffice-draw-nogui gnumeric
                          openssh-client parallel rsync
                          libapache-poi-java default-jdk-headless) ;;
    # What the screenshot scripts (scripts/linux-screenshot.sh, windows-screenshot.sh) drive
    # and cut the windows out with.
    --screenshots) packages+=(xvfb xauth openbox xdotool x11-utils imagemagick) ;;
    # The Windows cross-build of the core and the COM layer, with Wine to run its tests.
    --windows) packages=(cmake ninja-build g++-mingw-w64-x86-64 wine wine64 libgtest-dev libgmock-dev nsis
                         fonts-liberation fonts-crosextra-carlito fonts-crosextra-caladea) ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    started=$SECONDS
    echo "deps: installing ${#missing[@]} packages and what they need: ${missing[*]}" >&2
    $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
    # One line per package unpacked or set up, with the time since the start, instead of
    # minutes of silence (a first run fetches a few hundred MB).
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends "${missing[@]}" |
        while IFS= read -r line; do
            case "$line" in
                Get:*)  # Get:N ARCHIVE SUITE/COMPONENT ARCH PACKAGE ARCH VERSION [SIZE]
                    read -r _ _ _ _ package _ version size <<<"$line"
                    printf 'deps: %4d s  Fetching %s %s %s\n' $((SECONDS - started)) "$package" "$version" "$size" >&2 ;;
                Unpacking* | "Setting up"*) printf 'deps: %4d s  %s\n' $((SECONDS - started)) "$line" >&2 ;;
                Need\ to\ get* | *"newly installed"*) echo "deps: $line" >&2 ;;
            esac
        done
    echo "deps: done in $((SECONDS - started)) s" >&2
fi
# Source entries for `apt-get source`, from which scripts/libmspub.sh builds the reader library
# (added here too, so that a user who installs with su can build without sudo).
if [ "${1:-}" != "--windows" ]; then
    . "$(dirname "$0")/debian-sources.sh"
    orrindale_source_entries
fi
