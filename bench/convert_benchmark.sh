#!/usr/bin/env bash
# Times, file by file and side by side in one run, pub2xls converting a document into its own
# workbook, pub2raw's bare parse of the same file, pub2raw on a copy whose summary-information
# streams are hidden (renamed; libmspub stops at a bad one before the pages, where pub2xls's reader
# reads on, so only that copy makes pub2raw do the whole work), and LibreOffice converting it to
# PDF (what a user would otherwise do). Prints median milliseconds (wall or CPU), the ratios (x_fair:
# pub2xls / pub2raw on the copy, marked above 2x), and pub2xls's peak memory.
#
#   bench/convert_benchmark.sh BUILD_DIR [FILE.pub ...]     (default: every .pub in ../shared/corpus)
#     RUNS=7 runs per command and file; LO_RUNS=3 for LibreOffice, LO_RUNS=0 leaves it out;
#     BASELINE=OTHER_BUILD_DIR adds that build's pub2xls, run in turn with the others (columns
#     base_ms and x_base: its time against the fair pub2raw), to compare two versions;
#     CLOCK=cpu measures processor time (user + system, a waited-for worker's included) instead
#     of wall time: steadier on a machine that other work keeps busy
#
# Needs pub2raw (libmspub-tools), GNU time, python3, and for the LibreOffice column
# libreoffice-draw-nogui (installed when missing: LibreOffice reads .pub through Draw).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [FILE.pub ...]}
shift
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    files=("$(dirname "$0")"/../../shared/corpus/*.pub "$(dirname "$0")"/../../shared/corpus/*.PUB)
fi
runs=${RUNS:-7}
clock=${CLOCK:-wall}
lo_runs=${LO_RUNS:-3}
pub2xls="$build/bin/pub2xls"
baseline=${BASELINE:+$BASELINE/bin/pub2xls}
for tool in pub2raw /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
if ((lo_runs > 0)) && ! dpkg-query -W -f='${Status}' libreoffice-draw-nogui 2>/dev/null | grep -q "ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libreoffice-draw-nogui >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# median ms (wall or processor) and max peak KiB of `runs` runs of a command: "ms kib"
measure() {
    local n=$1
    shift
    local times=() peak=0
    for ((i = 0; i < n; i++)); do
        local start=$EPOCHREALTIME kib
        if [ "$clock" = cpu ]; then
            # The command's processor time, from bash's `times` (to the millisecond; GNU time
            # counts hundredths and adds its own). Its peak memory is measured apart.
            times+=("$( ("$@" >/dev/null 2>&1 || true; times) | tail -n 1 | awk '{
                t = 0
                for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] }
                printf "%.1f", t * 1000 }')")
            kib=0
        else
            /usr/bin/time -f '%M' -o "$work/t" "$@" >/dev/null 2>&1 || true
            local end=$EPOCHREALTIME
            kib=$(tail -n 1 "$work/t")
            times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
        fi
        if ((kib > peak)); then peak=$kib; fi
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v p="$peak" '{ a[NR] = $1 } END { printf "%s %d\n", a[int((NR + 1) / 2)], p }'
}

# "ms kib" lines of single runs: their median ms and largest kib
median_of() {
    sort -n "$1" | awk '{ a[NR] = $1; if ($2 > p) p = $2 } END { printf "%s %d\n", a[int((NR + 1) / 2)], p }'
}

# A copy of a compound file whose two summary-information streams are hidden.
hide_summaries() {
    python3 "$(dirname "$0")/hide_summaries.py" "$1" "$2"
}

# A warm-up, so the first file does not pay for cold caches.
"$pub2xls" --workbook-per-document --out "$work" "${files[0]}" >/dev/null 2>&1 || true
if ((lo_runs > 0)); then
    soffice -env:UserInstallation=file://"$work"/lo --headless --convert-to pdf --outdir "$work" "${files[0]}" >/dev/null 2>&1 || true
fi

printf '%-46s %9s %9s %9s %9s %7s %7s %8s %9s' file pub2xls_ms pub2raw_ms fair_ms soffice_ms \
    x_raw x_fair soffice/x peak_KiB
if [ -n "$baseline" ]; then printf ' %9s %7s' base_ms x_base; fi
printf '\n'
worst=0
for f in "${files[@]}"; do
    hide_summaries "$f" "$work/fair.pub"
    # One run of each in turn, so a drift in the machine's speed hits them all alike.
    rm -f "$work"/xls.m "$work"/raw.m "$work"/fair.m "$work"/base.m
    for ((r = 0; r < runs; r++)); do
        measure 1 "$pub2xls" --workbook-per-document --out "$work" "$f" >>"$work/xls.m"
        measure 1 pub2raw "$f" >>"$work/raw.m"
        measure 1 pub2raw "$work/fair.pub" >>"$work/fair.m"
        if [ -n "$baseline" ]; then
            measure 1 "$baseline" --workbook-per-document --out "$work" "$f" >>"$work/base.m"
        fi
    done
    read -r xls_ms xls_kib < <(median_of "$work/xls.m")
    if [ "$clock" = cpu ]; then
        /usr/bin/time -f '%M' -o "$work/t" "$pub2xls" --workbook-per-document --out "$work" "$f" \
            >/dev/null 2>&1 || true
        xls_kib=$(tail -n 1 "$work/t")
    fi
    read -r raw_ms _ < <(median_of "$work/raw.m")
    read -r fair_ms _ < <(median_of "$work/fair.m")
    lo_ms=0
    if ((lo_runs > 0)); then
        read -r lo_ms _ < <(measure "$lo_runs" soffice -env:UserInstallation=file://"$work"/lo \
            --headless --convert-to pdf --outdir "$work" "$f")
    fi
    base_ms=0
    if [ -n "$baseline" ]; then read -r base_ms _ < <(median_of "$work/base.m"); fi
    awk -v n="$(basename "$f")" -v a="$xls_ms" -v b="$raw_ms" -v d="$fair_ms" -v c="$lo_ms" \
        -v k="$xls_kib" -v z="$base_ms" -v withbase="${baseline:+1}" 'BEGIN {
        ra = b > 0 ? a / b : 0; rf = d > 0 ? a / d : 0; rl = a > 0 ? c / a : 0
        printf "%-46s %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %8.1f %9d", substr(n, 1, 46), a, b, d,
            c, ra, rf, rl, k
        if (withbase) printf " %9.1f %7.2f", z, (d > 0 ? z / d : 0)
        printf "%s\n", (rf > 2 ? "  > 2x" : "") }'
    if awk -v a="$xls_ms" -v d="$fair_ms" 'BEGIN { exit !(d > 0 && a / d > 2) }'; then worst=1; fi
done
echo "files above 2x (pub2xls / fair pub2raw): $([ $worst -eq 0 ] && echo none || echo some, marked)"
