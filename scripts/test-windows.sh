#!/usr/bin/env bash
# Cross-builds the toolkit-free core, the COM layer, the native Win32 window and the program's own
# Office servers for 64-bit Windows with mingw-w64 and runs their tests under Wine (no Office
# there: Wine's Scripting.FileSystemObject and the program's own servers answer); builds the NSIS
# installer and tests it in the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh --windows

# A Wine prefix of this run's own, made before the tests start so that parallel tests do not race
# to create it (about 8 s).
export ORRINDALE_WINEPREFIX
ORRINDALE_WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/orrindale-wine.XXXXXX")"
export WINEPREFIX="$ORRINDALE_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$ORRINDALE_WINEPREFIX"
}
trap cleanup EXIT
# One wineserver for the whole run: left to itself it ends after a few idle seconds, and a test
# starting while it shuts down loses its connection ("recvmsg: Connection reset by peer").
wineserver -p
wineboot -i >/dev/null 2>&1
# The window tests need a display driver: Wine's null driver runs them without an X server.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# A crashing worker (a test makes one) must end at once, not wait on Wine's crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

# The Publisher reader's libraries (libmspub, librevenge, ICU) cross-built from Debian's sources
# once, into a cache outside the checkout (scripts/windows-deps.sh); with them the program's own
# Publisher and Excel servers, the reader worker and pub2xls.exe are built and tested too.
deps_prefix="$(bash scripts/windows-deps.sh)"

# Date and time fields show the moment of conversion: one moment for both systems' runs, so their
# workbooks can be compared byte for byte.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date +%s)}"

# The Linux build supplies what the Windows tests compare against: its generated documents
# (pubwriter needs libgsf, which has no Windows build here) and its pub2xls's workbooks of the same
# documents, including the corpus in ../shared/corpus (ORRINDALE_CORPUS) when it is there.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target pub_fixtures pub2xls orrindale-pubreader
compare="$(mktemp -d "${TMPDIR:-/tmp}/orrindale-compare.XXXXXX")"
trap 'cleanup; rm -rf "$compare"' EXIT
mkdir "$compare/in" "$compare/linux"
cp build/fixtures/*.pub "$compare/in/"
# Random bytes with a .pub name, the same every run.
python3 -c 'import random, sys; random.seed(13); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range(40000)))' \
    >"$compare/in/random.pub"
corpus="${ORRINDALE_CORPUS:-../shared/corpus}"
if [ -d "$corpus" ]; then
    find "$corpus" -maxdepth 1 -type f -iname '*.pub' -exec cp {} "$compare/in/" \;
    [ ! -d "$corpus/bad" ] || for f in "$corpus"/bad/*; do cp "$f" "$compare/in/bad-$(basename "$f")"; done
fi
status=0
build/bin/pub2xls --workbook-per-document --out "$compare/linux" "$compare/in" \
    2>"$compare/linux.log" || status=$?
echo "$status" >"$compare/linux.exit"
printf '%s' "$compare/in" >"$compare/in.path"
printf '%s' "$compare/linux" >"$compare/linux.path"

dir=build-windows
# pkg-config's answers are cached by CMake: when the libraries' cache folder has changed (new
# patches for the reader), the build configures afresh rather than linking the old libraries.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -qxF "ORRINDALE_WINDOWS_DEPS:PATH=$deps_prefix" "$dir/CMakeCache.txt" &&
    ! grep -qxF "ORRINDALE_WINDOWS_DEPS:UNINITIALIZED=$deps_prefix" "$dir/CMakeCache.txt"; then
    rm -f "$dir/CMakeCache.txt"
fi
# The toolchain is read on the first configure only (CMake warns of it as unused afterwards).
toolchain=()
[ -f "$dir/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake)
# Wine sees the Linux file system as drive Z:.
cmake -S . -B "$dir" -G Ninja "${toolchain[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DORRINDALE_BUILD_GUI=OFF -DORRINDALE_WINDOWS_DEPS="$deps_prefix" \
    -DORRINDALE_LINUX_FIXTURE_DIR="Z:$PWD/build/fixtures" -DORRINDALE_COMPARISON_DIR="Z:$compare"
cmake --build "$dir" --target orrindale_tests pub2xls
# orrindale-setup.exe, which a test installs into the prefix, starts and uninstalls.
bash scripts/windows-installer.sh "$dir" "$dir/orrindale-setup.exe"
# The prefix's desktop process starts with the first window and inherits that program's output;
# started here with its output detached, it never holds a test's output open for ctest.
wine "$dir/bin/ui_win32_tests.exe" --gtest_filter='WindowTest.TheWindowHasAFixed*' \
    >/dev/null 2>&1 </dev/null
# A test whose program Wine could not start ends at once with no output at all (seen once in 240
# runs); the failed tests run once more, alone, and must pass then. Each such second run is named.
if ! ctest --test-dir "$dir" --output-on-failure -j2; then
    echo "test-windows: running the failed tests once more, one at a time" >&2
    ctest --test-dir "$dir" --output-on-failure --rerun-failed
fi
