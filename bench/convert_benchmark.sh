#!/usr/bin/env bash
# Times, file by file and side by side in one run, pub2xls converting a document into its own
# workbook, pub2raw's bare parse of the same file, and LibreOffice converting it to PDF (what a
# user would otherwise do). Prints median wall milliseconds, the ratios, and pub2xls's peak memory.
#
#   bench/convert_benchmark.sh BUILD_DIR [FILE.pub ...]     (default: every .pub in ../shared/corpus)
#
# Needs pub2raw (libmspub-tools), GNU time, and for the LibreOffice column libreoffice-draw-nogui
# (installed when missing: LibreOffice reads .pub through Draw).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FILE.pub ...]}
shift
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    files=("$(dirname "$0")"/../../shared/corpus/*.pub "$(dirname "$0")"/../../shared/corpus/*.PUB)
fi
runs=${RUNS:-7}
lo_runs=${LO_RUNS:-3}
pub2xls="$build/bin/pub2xls"
for tool in pub2raw /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
if ! dpkg-query -W -f='${Status}' libreoffice-draw-nogui 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libreoffice-draw-nogui >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# median wall ms and max peak KiB of `runs` runs of a command: "ms kib"
measure() {
    local n=$1
    shift
    local times=() peak=0
    for ((i = 0; i < n; i++)); do
        local start=$EPOCHREALTIME
        /usr/bin/time -f '%M' -o "$work/t" "$@" >/dev/null 2>&1 || true
        local end=$EPOCHREALTIME
        local kib
        kib=$(tail -n 1 "$work/t")
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
        if ((kib > peak)); then peak=$kib; fi
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v p="$peak" '{ a[NR] = $1 } END { printf "%s %d\n", a[int((NR + 1) / 2)], p }'
}

# A warm-up, so the first file does not pay for cold caches.
"$pub2xls" --workbook-per-document --out "$work" "${files[0]}" >/dev/null 2>&1 || true
soffice -env:UserInstallation=file://"$work"/lo --headless --convert-to pdf --outdir "$work" "${files[0]}" >/dev/null 2>&1 || true

printf '%-50s %9s %9s %9s %8s %8s %10s\n' file pub2xls_ms pub2raw_ms soffice_ms x_raw soffice/x peak_KiB
for f in "${files[@]}"; do
    read -r xls_ms xls_kib < <(measure "$runs" "$pub2xls" --workbook-per-document --out "$work" "$f")
    read -r raw_ms _ < <(measure "$runs" pub2raw "$f")
    read -r lo_ms _ < <(measure "$lo_runs" soffice -env:UserInstallation=file://"$work"/lo --headless \
        --convert-to pdf --outdir "$work" "$f")
    awk -v n="$(basename "$f")" -v a="$xls_ms" -v b="$raw_ms" -v c="$lo_ms" -v k="$xls_kib" 'BEGIN {
        ra = b > 0 ? a / b : 0; rl = a > 0 ? c / a : 0
        printf "%-50s %9.1f %9.1f %9.1f %8.2f %8.1f %10d\n", substr(n, 1, 50), a, b, c, ra, rl, k }'
done
