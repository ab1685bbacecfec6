#!/usr/bin/env bash
# Time per document: `pub2xls --inspect` (Publisher's server, its reader worker started per
# document) against libmspub's own `pub2raw` on the same file, both as whole processes.
# The two commands run in turn (A B A B ...) so a drift in the machine's speed hits both; the
# script prints the median wall time of each and their ratio, and marks files above 2x.
#
#   bench/shape_listing_vs_pub2raw.sh [PUB2XLS] [RUNS] [FILE...]
#     PUB2XLS  default: build/bin/pub2xls beside this script's repository
#     RUNS     timed runs per command and file (default 21, plus one warm-up each)
#     FILE     default: /work/shared/corpus/*.pub
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
pub2xls="${1:-$here/build/bin/pub2xls}"
runs="${2:-21}"
shift $(( $# > 2 ? 2 : $# ))
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    shopt -s nullglob nocaseglob
    files=(/work/shared/corpus/*.pub)
fi
command -v pub2raw >/dev/null || { echo "pub2raw not found (package libmspub-tools)" >&2; exit 2; }
[ -x "$pub2xls" ] || { echo "no pub2xls at $pub2xls (build the pub2xls target)" >&2; exit 2; }

# Wall time of one run in microseconds, from bash's own clock (no timing process in between).
time_us() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-55s %12s %12s %7s\n' "file" "inspect ms" "pub2raw ms" "ratio"
worst=0
for f in "${files[@]}"; do
    a=() b=()
    time_us "$pub2xls" --inspect "$f" >/dev/null
    time_us pub2raw "$f" >/dev/null
    for ((i = 0; i < runs; i++)); do
        a+=("$(time_us "$pub2xls" --inspect "$f")")
        b+=("$(time_us pub2raw "$f")")
    done
    ma=$(printf '%s\n' "${a[@]}" | median)
    mb=$(printf '%s\n' "${b[@]}" | median)
    ratio=$(awk -v a="$ma" -v b="$mb" 'BEGIN {printf "%.2f", a / b}')
    mark=""
    if awk -v r="$ratio" 'BEGIN {exit !(r > 2)}'; then mark="  > 2x"; worst=1; fi
    printf '%-55s %12.2f %12.2f %7s%s\n' "$(basename "$f")" \
        "$(awk -v v="$ma" 'BEGIN {print v / 1000}')" "$(awk -v v="$mb" 'BEGIN {print v / 1000}')" \
        "$ratio" "$mark"
done
exit "$worst"
