#!/usr/bin/env bash
# Takes the pictures docs/windows-main-window.png (the Win32 window with the sample documents
# listed) and docs/windows-main-window-running.png (the same documents half-way through a
# conversion by the program's own Publisher and Excel servers, as on a computer without Office),
# under Wine on a virtual X display (Xvfb), cut out of the screen with ImageMagick (the client
# area: no window manager draws a frame).
#   scripts/windows-screenshot.sh [windows build folder] [picture] [running picture]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --screenshots  # Xvfb and ImageMagick; Wine comes with the Windows build
win="${1:-build-windows}"
out="${2:-docs/windows-main-window.png}"
running="${3:-docs/windows-main-window-running.png}"
native="${ORRINDALE_NATIVE_BUILD:-build}"
for tool in Xvfb import convert wine; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (xvfb, imagemagick, wine)" >&2; exit 1; }
done

cmake --build "$win" --target window_snapshot_win32
# The reader worker exists where the build has the cross-built reader libraries.
if cmake --build "$win" --target help | grep '^orrindale-pubreader' >/dev/null; then
    cmake --build "$win" --target orrindale-pubreader
fi
[ -d "$native/bin/Samples" ] || cmake --build "$native" --target pub_samples

work="$(mktemp -d "${TMPDIR:-/tmp}/orrindale-shot.XXXXXX")"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
sleep 1
wineboot -i >/dev/null 2>&1
# Laid out as installed: the program folder in Program Files, with the samples and pointers.
program="$WINEPREFIX/drive_c/Program Files/Orrindale"
mkdir -p "$program/Samples" "$program/x"
cp "$win/bin/window_snapshot_win32.exe" "$win/bin/HAND-M.CUR" "$win/bin/drag.ico" "$program/"
[ ! -f "$win/bin/orrindale-pubreader.exe" ] || cp "$win/bin/orrindale-pubreader.exe" "$program/"
cp "$win/bin/x/o.cjs" "$program/x/"
cp "$native"/bin/Samples/*.pub "$program/Samples/"

# Waits for the program to print its client area, then cuts it out of the screen into $1.
shoot() {
    for _ in $(seq 1 120); do
        [ -s "$work/rect" ] && break
        sleep 0.5
    done
    sleep 3  # let it paint
    read -r x y w h <"$work/rect"
    import -display "$display" -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$1"
    echo "Picture: $1 (${w}x${h})"
}

wine "$program/window_snapshot_win32.exe" 30 >"$work/rect" 2>"$work/log" &
snapshot=$!
shoot "$out"
wineserver -k 2>/dev/null || true
wait "$snapshot" || true  # ended with the server

if [ -f "$program/orrindale-pubreader.exe" ]; then
    documents="$WINEPREFIX/drive_c/Documents"
    mkdir -p "$documents" "$WINEPREFIX/drive_c/Converted"
    cp "$native"/bin/Samples/*.pub "$documents/"
    names=()
    for f in "$documents"/*.pub; do names+=("C:\\Documents\\$(basename "$f")"); done
    rm -f "$work/rect"
    wine "$program/window_snapshot_win32.exe" --converting 8 'C:\Converted\' "${names[@]}" \
        >"$work/rect" 2>"$work/log" &
    snapshot=$!
    shoot "$running"
    wait "$snapshot" || echo "the conversion run failed: $(cat "$work/log")" >&2
    echo "Converted: $(cd "$WINEPREFIX/drive_c/Converted" && ls)"
fi
