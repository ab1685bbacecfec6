#!/usr/bin/env bash
# Takes the README pictures of the Linux (Qt) main window as a user sees it on first start:
#   main-window-at-rest.png  the window at first start (empty list, focused)
#   main-window.png          the same window after "Load Sample/Example Files" (answered "No",
#                            so no file manager opens): the three sample documents listed
# Each picture is the window with the frame the window manager (openbox) draws around it, cut out
# of a virtual X display (Xvfb) with ImageMagick.
#
# Needs: Xvfb (xvfb), openbox, xdotool, xwininfo (x11-utils), ImageMagick (import, convert), which
# it installs when missing (scripts/deps.sh --screenshots), and root (it uses the user home
# /home/ann, as the pictures show it).
#   linux-screenshot.sh BUILD_FOLDER OUTPUT_FOLDER
# BUILD_FOLDER is a build folder with bin/orrindale (or that bin folder itself).
#
# The program folder is laid out as installed (cmake/Install.cmake): the program, its reader
# worker, the modules they load, Samples/, the pointer images, the icon and the skin x/o.cjs, copied to
#   "/home/ann/Programs (installed copy)/Orrindale version 1.0/"
# so the sample paths are long enough to be shortened in the middle. The program runs with
# HOME=/home/ann, XDG_CONFIG_HOME=/home/ann/.config (its settings folder must not exist yet: first
# start), XDG_DESKTOP_DIR unset. /home/ann and everything below it is created only when missing and
# only what was created is removed at the end; Xvfb, openbox and the program are ended too.
set -euo pipefail
bash "$(dirname "$0")/deps.sh" --screenshots

build="${1:?usage: $0 BUILD_FOLDER OUTPUT_FOLDER}"
out="${2:?usage: $0 BUILD_FOLDER OUTPUT_FOLDER}"
bin="$build/bin"
[ -x "$bin/orrindale" ] || bin="$build"
[ -x "$bin/orrindale" ] || { echo "no orrindale in $build/bin or $build" >&2; exit 1; }
bin="$(cd "$bin" && pwd)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for tool in Xvfb openbox xdotool xwininfo import; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing (xvfb, openbox, xdotool, x11-utils, imagemagick)" >&2; exit 1; }
done
# A real ImageMagick convert (a stand-in of the same name may come first on PATH).
convert=""
for c in "$(command -v convert || true)" /usr/bin/convert; do
    if [ -n "$c" ] && "$c" -version 2>/dev/null | grep -q ImageMagick; then convert="$c"; break; fi
done
[ -n "$convert" ] || { echo "ImageMagick's convert is missing (imagemagick)" >&2; exit 1; }

home=/home/ann
[ -d "$home" ] || [ -w /home ] || { echo "cannot create $home (run as root)" >&2; exit 1; }
# ORRINDALE_SHOT_FOLDER (a folder below /home/ann) may name another program folder.
program="$home/${ORRINDALE_SHOT_FOLDER:-Programs (installed copy)/Orrindale version 1.0}"
config="$home/.config"
settings="$config/Kestrelby"   # the organisation name the program stores its settings under
if [ -e "$settings" ]; then
    echo "$settings exists: not a first start; move it away first" >&2; exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orrindale-linux-shot.XXXXXX")"
created=()      # what this script made under /home, removed again at the end (deepest first)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    for ((i = ${#created[@]} - 1; i >= 0; i--)); do
        rm -rf -- "${created[i]}"
    done
    rm -rf -- "$work"
}
trap cleanup EXIT

# Makes each missing folder of $1 and remembers the top-most one it made.
make_folder() {
    local path="$1" top=""
    while [ ! -e "$path" ]; do top="$path"; path="$(dirname "$path")"; done
    [ -z "$top" ] && return 0
    mkdir -p -- "$1"
    created+=("$top")
}
[ -e "$settings" ] || created+=("$settings")  # the program makes it; it goes again at the end
make_folder "$home"
make_folder "$config"
make_folder "$program"
if [ -e "$program/orrindale" ]; then
    echo "$program already holds a program; leaving it and stopping" >&2; exit 1
fi
# Laid out as installed (cmake/Install.cmake).
cp "$bin/orrindale" "$bin/orrindale-pubreader" "$bin/HAND-M.CUR" "$bin/drag.ico" "$program/"
cp "$bin/orrindale-gif.so" "$bin/orrindale-pictures.so" "$program/"
[ ! -f "$bin/orrindale.png" ] || cp "$bin/orrindale.png" "$program/"
cp -r "$bin/Samples" "$program/"
mkdir -p "$program/x"
cp "$bin/x/o.cjs" "$program/x/"

# Neither the home page (now and then at start) nor a folder opens: xdg-open only notes the call.
mkdir -p "$work/path"
cat >"$work/path/xdg-open" <<SHIM
#!/bin/sh
echo "\$*" >>"$work/xdg-open.log"
SHIM
chmod +x "$work/path/xdg-open"

display=":99"
while [ -e "/tmp/.X${display#:}-lock" ]; do display=":$((${display#:} + 1))"; done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 1 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.2; done
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

(
    cd "$home"
    unset XDG_DESKTOP_DIR
    export HOME="$home" XDG_CONFIG_HOME="$config" PATH="$work/path:$PATH"
    exec "$program/orrindale"
) >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

# The main window: the first visible window of the program.
window=""
for _ in $(seq 1 100); do
    window="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the window did not appear: $(cat "$work/program.log")" >&2; exit 1; }

# The frame openbox draws: the window's ancestor just below the root window.
frame_of() {
    local w="$1" parent
    local root
    root="$(xwininfo -root | awk '/Window id:/ {print $4}')"
    while :; do
        parent="$(xwininfo -tree -id "$w" | awk '/Parent window id:/ {print $4}')"
        [ "$((parent))" -eq "$((root))" ] && break
        w="$parent"
    done
    echo "$w"
}

# Cuts the frame of window $1 out of the screen into $2.
shoot() {
    local frame x y w h
    frame="$(frame_of "$1")"
    x="$(xwininfo -id "$frame" | awk '/Absolute upper-left X:/ {print $4}')"
    y="$(xwininfo -id "$frame" | awk '/Absolute upper-left Y:/ {print $4}')"
    w="$(xwininfo -id "$frame" | awk '/Width:/ {print $2}')"
    h="$(xwininfo -id "$frame" | awk '/Height:/ {print $2}')"
    import -display "$display" -window root "$work/screen.png"
    "$convert" "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$2"
    echo "Picture: $2 (${w}x${h})"
}

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 2  # let it paint
shoot "$window" "$out/main-window-at-rest.png"

# "Load Sample/Example Files": the right button of the second row of buttons, above "Import
# Options"; its centre is at 3/4 of the window's width and 257 pixels from the top of the
# window's own area (below the title bar) in the window's fixed layout.
ww="$(xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH=/ {print $2}')"
bx=$((ww * 3 / 4))
by=257
xdotool mousemove --window "$window" "$bx" "$by" click 1
# The question whether to open the sample folder: "No" (Escape), which lists the samples and
# opens no file manager. Escape goes to the box once it has the focus; again until it is gone.
asked=0
for _ in $(seq 1 60); do
    box="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$window" | tail -n1 || true)"
    if [ -z "$box" ]; then
        [ "$asked" = 1 ] && break
        sleep 0.2
        continue
    fi
    asked=1
    sleep 0.5
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$box" ] && xdotool key Escape 2>/dev/null || true
    sleep 0.3
done
[ "$asked" = 1 ] || { echo "no question box after the click" >&2; exit 1; }
[ -z "$box" ] || { echo "the question box did not close" >&2; exit 1; }
sleep 2
shoot "$window" "$out/main-window.png"
echo "Settings written at this first start: $(cd "$config" && find Kestrelby -type f 2>/dev/null | tr '\n' ' ')"
if [ -s "$work/xdg-open.log" ]; then
    echo "the program asked to open: $(cat "$work/xdg-open.log")" >&2
fi
