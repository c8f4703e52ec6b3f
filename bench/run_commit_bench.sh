#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of exactly-once: a long search saved every second (--save-every 1s, its output synced
# and recorded in each state) against the same search saved as often without the committed-output
# records (QUORVEX_COMMIT=0), and against no saves at all; three runs of each, alternating, the
# median wall time of each side and the overhead of the records over the plain saves. Every run
# must find the search's known number of objects.
#   run_commit_bench.sh CLI CSV
set -u
cli=$1 csv=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SPACE=(--rows 17 --cols 17 --period 3 --symmetry eight-fold --all)
KNOWN=1680
now() { date +%s.%N; }
median() { sort -g | sed -n 2p; }
faults=0
declare -A times
for run in 1 2 3; do
    for side in records plain none; do
        rm -f "$work"/s.qrd "$work"/s.txt "$work"/s.qrd.lock
        saves=(--dump "$work/s.qrd" --save-every 1s)
        [ $side = none ] && saves=()
        start=$(now)
        if [ $side = plain ]; then
            QUORVEX_COMMIT=0 "$cli" "${SPACE[@]}" "${saves[@]}" -o "$work/s.txt" 2> /dev/null
        else
            "$cli" "${SPACE[@]}" "${saves[@]}" -o "$work/s.txt" 2> /dev/null
        fi
        end=$(now)
        found=$(grep -c '^\.$' "$work/s.txt")
        found=$((found / 2))
        if [ "$found" -ne $KNOWN ]; then
            echo "mismatch: $side run $run found $found objects, not $KNOWN"
            faults=$((faults + 1))
        fi
        times[$side]+="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') "
    done
done
echo "side,median_seconds" > "$csv"
printf '%-40s %10s\n' "17 x 17 x 3 eight-fold, --all ($KNOWN)" "median s"
for side in none plain records; do
    m=$(echo ${times[$side]} | tr ' ' '\n' | median)
    eval "m_$side=$m"
    label=$([ $side = none ] && echo "no saves" ||
        ([ $side = plain ] && echo "saves every 1 s, no output records" ||
            echo "saves every 1 s, output committed"))
    printf '%-40s %10s\n' "$label" "$m"
    echo "$side,$m" >> "$csv"
done
awk -v r="$m_records" -v p="$m_plain" 'BEGIN { printf "overhead of the records over plain saves: %.1f %%\n", (r - p) / p * 100 }'
exit $((faults > 0))
