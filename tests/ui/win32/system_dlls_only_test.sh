#!/usr/bin/env bash
# The Windows programs carry their runtime: every DLL they import is one that Windows itself has
# (no mingw runtime, no library of the reader left as a DLL beside them).
#   system_dlls_only_test.sh <objdump> <program.exe>...
set -euo pipefail
objdump="$1"
shift
status=0
for program in "$@"; do
    [ -f "$program" ] || continue
    while read -r dll; do
        case "${dll,,}" in
        kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | shell32.dll | \
            ole32.dll | oleaut32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | \
            windowscodecs.dll | bcrypt.dll | uxtheme.dll | shlwapi.dll | ws2_32.dll | msimg32.dll) ;;
        *)
            echo "FAILED: $(basename "$program") needs $dll, which Windows does not have" >&2
            status=1
            ;;
        esac
    done < <("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    echo "$(basename "$program"): system DLLs only"
done
exit "$status"
