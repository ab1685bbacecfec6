#!/usr/bin/env bash
# Cross-builds the toolkit-free core, the COM layer and the native Win32 window for 64-bit Windows
# with mingw-w64 and runs their tests under Wine, against Wine's own automation servers
# (Scripting.FileSystemObject; no Office); builds the NSIS installer and tests it in the prefix.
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
wineboot -i >/dev/null 2>&1
# The window tests need a display driver: Wine's null driver runs them without an X server.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1

dir=build-windows
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DORRINDALE_BUILD_GUI=OFF
cmake --build "$dir" --target orrindale_tests
# orrindale-setup.exe, which a test installs into the prefix, starts and uninstalls.
bash scripts/windows-installer.sh "$dir" "$dir/orrindale-setup.exe"
# The prefix's desktop process starts with the first window and inherits that program's output;
# started here with its output detached, it never holds a test's output open for ctest.
wine "$dir/bin/ui_win32_tests.exe" --gtest_filter='WindowTest.TheWindowHasAFixed*' \
    >/dev/null 2>&1 </dev/null
ctest --test-dir "$dir" --output-on-failure -j2
