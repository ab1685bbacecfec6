#!/usr/bin/env bash
# pub2xls at batch scale on generated one-page documents (tools/pubwriter's one-page fixture,
# copied N times), side by side in one run:
#   - milliseconds per document, one workbook each, with --jobs 1 and --jobs 2 (only when
#     `pub2xls --help` offers --jobs; otherwise the plain run), the two taking turns run by run;
#   - the same into one workbook;
#   - peak memory (GNU time %M, the largest process) at SMALL and LARGE documents, one workbook
#     each and into one workbook, with the growth per document (KB per sheet into one workbook).
#   - SAME documents all named Report.pub (each in a folder of its own) into one folder, beside
#     as many of distinct names: the naming of Report (2).xls ... Report (SAME).xls must cost
#     about what distinct names do.
# Each figure is the median of RUNS runs (peak memory: the largest).
#
#   bench/batch_benchmark.sh BUILD_DIR [WORK_DIR]
#     RUNS=3 SMALL=1000 LARGE=10000 SAME=4000   (environment; LARGE=0 leaves the memory rows
#     out, SAME=0 the same-named rows)
#     WORK_DIR defaults to a new folder under /tmp; on tmpfs (/dev/shm) the disk is out of the
#     figure, on a disk it is in (each saved workbook is flushed to the disk).
#     DISK_LOAD=1 keeps a writer busy in WORK_DIR meanwhile (256 MB written and flushed over and
#     over), as on a file server that other work uses.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [WORK_DIR]}
build=$(cd "$build" && pwd)
runs=${RUNS:-3}
small=${SMALL:-1000}
large=${LARGE:-10000}
pub2xls="$build/bin/pub2xls"
pubwriter="$build/bin/pubwriter"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in "$pub2xls" "$pubwriter" /usr/bin/time; do
    [ -x "$tool" ] || { echo "missing: $tool (build pub2xls and pubwriter; apt install time)" >&2; exit 2; }
done
if [ $# -ge 2 ]; then
    work=$2
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

if [ "${DISK_LOAD:-0}" = 1 ]; then
    (while :; do dd if=/dev/zero of="$work/load" bs=1M count=256 conv=fsync status=none; done) &
    loader=$!
    keep=$#
    trap 'kill $loader $(pgrep -P $loader) 2>/dev/null; wait $loader 2>/dev/null; rm -f "$work/load"
          [ "$keep" -ge 2 ] || rm -rf "$work"' EXIT
fi

"$pubwriter" "$here/tools/pubwriter/fixtures/one-page.txt" "$work/one-page.pub"
make_documents() {  # COUNT: a folder of COUNT copies, made once
    local dir="$work/docs-$1"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir.part"
        for ((i = 0; i < $1; i++)); do
            printf -v name 'doc-%05d.pub' "$i"
            cp "$work/one-page.pub" "$dir.part/$name"
        done
        mv "$dir.part" "$dir"
    fi
    echo "$dir"
}

make_same_named() {  # COUNT: COUNT copies, each Report.pub in a folder of its own, made once
    local dir="$work/same-$1"
    if [ ! -d "$dir" ]; then
        mkdir -p "$dir.part"
        for ((i = 0; i < $1; i++)); do
            printf -v sub 'd%05d' "$i"
            mkdir "$dir.part/$sub"
            cp "$work/one-page.pub" "$dir.part/$sub/Report.pub"
        done
        mv "$dir.part" "$dir"
    fi
    echo "$dir"
}

jobs_options=("")
if "$pub2xls" --help | grep -q -- '--jobs'; then
    jobs_options=("--jobs 1" "--jobs 2")
fi

# median wall ms and largest peak KiB of RUNS runs: "ms kib"; the output folder is emptied first.
measure() {
    local times=() peak=0
    for ((r = 0; r < runs; r++)); do
        rm -rf "$work/out"
        mkdir "$work/out"
        local start=$EPOCHREALTIME
        /usr/bin/time -f '%M' -o "$work/t" "$@" >/dev/null 2>"$work/err" || {
            echo "failed: $* (see below)" >&2
            tail -n 3 "$work/err" >&2
        }
        local end=$EPOCHREALTIME
        local kib
        kib=$(tail -n 1 "$work/t")
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
        if ((kib > peak)); then peak=$kib; fi
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v p="$peak" '{ a[NR] = $1 } END { printf "%s %d\n", a[int((NR + 1) / 2)], p }'
}

docs=$(make_documents "$small")
printf '%-52s %10s %10s %10s\n' "run ($small one-page documents)" total_ms ms_per_doc peak_KiB
declare -A per_doc each_ms each_kib
# The --jobs runs take turns, one run each per round, so a disk that gets busier or quieter over
# the minutes of the benchmark weighs on each alike.
saved_runs=$runs
for ((round = 0; round < saved_runs; round++)); do
    runs=1
    for opt in "${jobs_options[@]}"; do
        # shellcheck disable=SC2086 # the option is two words or none
        read -r ms kib < <(measure "$pub2xls" $opt --workbook-per-document --out "$work/out" "$docs")
        each_ms[${opt:-none}]+="$ms "
        if ((kib > ${each_kib[${opt:-none}]:-0})); then each_kib[${opt:-none}]=$kib; fi
    done
done
runs=$saved_runs
for opt in "${jobs_options[@]}"; do
    ms=$(printf '%s\n' ${each_ms[${opt:-none}]} | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    per_doc[${opt:-none}]=$(awk -v t="$ms" -v n="$small" 'BEGIN { printf "%.3f", t / n }')
    printf '%-52s %10.1f %10s %10d\n' "one workbook each ${opt:-(no --jobs)}" "$ms" "${per_doc[${opt:-none}]}" \
        "${each_kib[${opt:-none}]}"
done
for opt in "${jobs_options[@]}"; do
    # shellcheck disable=SC2086
    read -r ms kib < <(measure "$pub2xls" $opt --single-workbook --out "$work/out" "$docs")
    printf '%-52s %10.1f %10s %10d\n' "one workbook ${opt:-(no --jobs)}" "$ms" \
        "$(awk -v t="$ms" -v n="$small" 'BEGIN { printf "%.3f", t / n }')" "$kib"
done
if [ ${#jobs_options[@]} -eq 2 ]; then
    awk -v a="${per_doc[--jobs 1]}" -v b="${per_doc[--jobs 2]}" \
        'BEGIN { printf "one workbook each: --jobs 2 is %.2fx faster than --jobs 1\n", a / b }'
fi

if ((large > 0)); then
    big=$(make_documents "$large")
    echo
    printf '%-30s %14s %14s %16s\n' "peak memory" "$small docs KiB" "$large docs KiB" "KB per document"
    for layout in --workbook-per-document --single-workbook; do
        saved_runs=$runs
        runs=1
        read -r _ kib_small < <(measure "$pub2xls" "$layout" --out "$work/out" "$docs")
        read -r _ kib_large < <(measure "$pub2xls" "$layout" --out "$work/out" "$big")
        runs=$saved_runs
        printf '%-30s %14d %14d %16s\n' "${layout#--}" "$kib_small" "$kib_large" \
            "$(awk -v s="$kib_small" -v l="$kib_large" -v a="$small" -v b="$large" \
                'BEGIN { printf "%.2f", (l - s) * 1.024 / (b - a) }')"
    done
fi

same=${SAME:-4000}
if ((same > 0)); then
    distinct=$(make_documents "$same")
    named=$(make_same_named "$same")
    echo
    printf '%-52s %10s %10s\n' "names ($same one-page documents, one workbook each)" total_ms ms_per_doc
    read -r ms_distinct _ < <(measure "$pub2xls" --workbook-per-document --out "$work/out" "$distinct")
    read -r ms_same _ < <(measure "$pub2xls" --workbook-per-document --out "$work/out" "$named")
    for row in "distinct names:$ms_distinct" "all named Report.pub:$ms_same"; do
        printf '%-52s %10.1f %10s\n' "${row%%:*}" "${row##*:}" \
            "$(awk -v t="${row##*:}" -v n="$same" 'BEGIN { printf "%.3f", t / n }')"
    done
    awk -v a="$ms_same" -v b="$ms_distinct" \
        'BEGIN { printf "same-named documents take %.2fx the time of distinct names\n", a / b }'
fi
