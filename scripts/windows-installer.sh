#!/usr/bin/env bash
# Builds the Windows installer orrindale-setup.exe with NSIS from the Windows cross-build: the
# program folder as the Debian package lays it out (orrindale.exe, Samples, pointer images,
# skin, and with the program's own Office servers the reader worker and pub2xls.exe). The sample documents are written by pubwriter on this machine (the Linux build).
#   scripts/windows-installer.sh [windows build folder] [installer file]
set -euo pipefail
cd "$(dirname "$0")/.."
win="${1:-build-windows}"
out="${2:-$win/orrindale-setup.exe}"
native="${ORRINDALE_NATIVE_BUILD:-build}"

command -v makensis >/dev/null || { echo "makensis is missing: apt-get install nsis" >&2; exit 1; }
cmake --build "$win" --target orrindale orrindale_data
# The command-line converter exists where the reader's libraries were cross-built.
if ninja -C "$win" -t query pub2xls >/dev/null 2>&1; then
    cmake --build "$win" --target pub2xls
fi

if ! ls "$native"/bin/Samples/*.pub >/dev/null 2>&1; then
    # Only the document writer is needed, not the window or the tests.
    if [ ! -f "$native/CMakeCache.txt" ]; then
        native=build-samples
        cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRINDALE_BUILD_GUI=OFF \
            -DORRINDALE_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$native" --target pub_samples
fi

stage="$(mktemp -d "${TMPDIR:-/tmp}/orrindale-stage.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/x" "$stage/Samples"
cp "$win/bin/orrindale.exe" "$stage/"
# The reader worker of the program's own Publisher server and the command-line converter, when
# the cross-build has them.
for tool in orrindale-pubreader.exe pub2xls.exe; do
    [ ! -f "$win/bin/$tool" ] || cp "$win/bin/$tool" "$stage/"
done
x86_64-w64-mingw32-strip "$stage"/*.exe
cp "$win/bin/HAND-M.CUR" "$win/bin/drag.ico" "$stage/"
cp "$win/bin/x/o.cjs" "$stage/x/"
cp "$native"/bin/Samples/*.pub "$stage/Samples/"
# The fonts the worker lays out stories through linked frames with (read with FreeType).
[ ! -d "$win/bin/fonts" ] || cp -r "$win/bin/fonts" "$stage/"

# NOTICES.txt: the program's licence and the notices of the code its programs carry (linked in
# statically), taken from the Debian packages of the same code on this machine. The installer
# shows it on its licence page and keeps it in the program folder.
copyright_of() {  # the Debian copyright file of the first installed package matching $1
    local package
    package="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$1" 2>/dev/null |
        awk '$2 == "installed" { print $1; exit }')"
    [ -n "$package" ] && [ -f "/usr/share/doc/$package/copyright" ] ||
        { echo "no installed package $1 with a copyright file" >&2; return 1; }
    echo "/usr/share/doc/$package/copyright"
}
components=("mingw-w64 runtime and winpthreads|mingw-w64-x86-64-dev")
if [ -f "$stage/orrindale-pubreader.exe" ]; then
    components+=("libmspub|libmspub-0.1-*" "librevenge|librevenge-0.0-*" "ICU|libicu[0-9]*"
                 "zlib|libz-mingw-w64")
fi
if [ -d "$stage/fonts" ]; then
    components+=("FreeType|libfreetype6" "Liberation fonts|fonts-liberation"
                 "Carlito font|fonts-crosextra-carlito" "Caladea font|fonts-crosextra-caladea")
fi
notices="$stage/NOTICES.txt"
{
    echo "Orrindale $(sed -n 's/^project(Orrindale VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
    echo "Copyright 2026 Kestrelby"
    echo
    echo "Orrindale is free software under the Mozilla Public License 2.0 (below): you may use,"
    echo "copy, change and pass it on, and its source is yours to have."
    echo
    echo "Its programs also carry code of the following projects, under their own licences:"
    for c in "${components[@]}"; do echo "  - ${c%%|*}"; done
    # libmspub is built with Boost's headers, whose licence asks no notice of a program.
    [ ! -f "$stage/orrindale-pubreader.exe" ] || echo "  - parts of the Boost headers (Boost Software License 1.0)"
    echo "Their notices follow the program's licence."
    echo
    cat LICENSE
    for c in "${components[@]}"; do
        file="$(copyright_of "${c#*|}")"
        printf '\n\n==== %s ====\n\n' "${c%%|*}"
        cat "$file"
    done
} | sed 's/$/\r/' >"$notices"

# The files as two macros: installing each, and uninstalling exactly those.
files="$stage/files.nsh"
{
    echo '!macro InstallFiles'
    (cd "$stage" && find . -type f ! -name files.nsh | sort) | while read -r f; do
        rel="${f#./}"
        dir="$(dirname "$rel")"
        win_rel="${rel//\//\\}"
        if [ "$dir" = . ]; then echo '    SetOutPath "$INSTDIR"'; else echo "    SetOutPath \"\$INSTDIR\\${dir//\//\\}\""; fi
        echo "    File \"/oname=\$INSTDIR\\$win_rel\" \"$stage/$rel\""
    done
    echo '!macroend'
    echo '!macro UninstallFiles'
    (cd "$stage" && find . -type f ! -name files.nsh | sort) | while read -r f; do
        rel="${f#./}"
        echo "    Delete \"\$INSTDIR\\${rel//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
        rel="${d#./}"
        echo "    RMDir \"\$INSTDIR\\${rel//\//\\}\""
    done
    echo '!macroend'
} >"$files"

version="$(sed -n 's/^project(Orrindale VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
makensis -V2 -DSTAGE="$stage" -DFILES="$files" -DVERSION="$version" -DNOTICES="$notices" \
    -DICON="$(realpath "$win")/src/ui/win32/orrindale.ico" -DOUTFILE="$(realpath -m "$out")" \
    data/windows/orrindale.nsi
echo "Installer: $out"
