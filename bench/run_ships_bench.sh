#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the ship questions of ships.txt with `quorvex-cli ships` and, where the question can be
# drawn as a box, with the box search, in the same run, and writes the figures as CSV: wall
# seconds of each (a run that reaches the cap shows as "> CAP"), the ships found, how the search
# ended, and the breadth-first ship searcher's figure beside them with the ratio. The growth of
# the first c/4 odd ship's cost per unit of width is printed from the c4-w*-odd-first rows.
#   run_ships_bench.sh CLI CSV [NAME...]
# QRV_BENCH_SHIPS_LIMIT=SECONDS caps each run (default 120).
set -u
cli=$1 csv=$2
shift 2
only=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cap=${QRV_BENCH_SHIPS_LIMIT:-120}

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<< "$1"; }
# Runs one command under the cap; sets seconds and finished (0 when it reached the cap).
timed() {
    local start end status
    start=$(date +%s.%N)
    timeout --preserve-status -s INT "$cap" "$@" > "$work/out" 2> "$work/err" < /dev/null
    status=$?
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    finished=1
    [ $status -eq 130 ] && finished=0
    [ $status -eq 0 ] || [ $status -eq 130 ]
}
shown() { if [ "$2" -eq 1 ]; then printf '%.2f' "$1"; else printf '> %s' "$cap"; fi; }

echo "name,ships_seconds,ships_finished,ships_found,ended,box_seconds,box_finished,reference_seconds,over_reference" > "$csv"
printf '%-18s %9s %6s %-12s %9s %9s %8s\n' name ships found ended box reference "/ref"
faults=0
declare -A c4_seconds
while IFS='|' read -r name reference ship_args box_args; do
    name=$(trim "$name")
    if [ -z "$name" ] || [ "${name:0:1}" = "#" ]; then continue; fi
    if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then continue; fi
    reference=$(trim "$reference") box_args=$(trim "$box_args")
    read -r -a argv <<< "$ship_args"
    timed "$cli" ships "${argv[@]}" --format jsonl || { echo "$name: failed: $(tail -1 "$work/err")"; faults=$((faults + 1)); }
    ship_seconds=$seconds ship_finished=$finished
    found=$(grep -c '"apgcode"' "$work/out" || true)
    ended=found
    grep -q "No spaceship" "$work/err" && ended=none
    grep -q "Search completed" "$work/err" && ended=all
    [ "$finished" -eq 0 ] && ended=cap
    box_seconds=- box_finished=0 box_shown=-
    if [ "$box_args" != "-" ]; then
        read -r -a bargv <<< "$box_args"
        timed "$cli" "${bargv[@]}" -o /dev/null || { echo "$name: box failed: $(tail -1 "$work/err")"; faults=$((faults + 1)); }
        box_seconds=$seconds box_finished=$finished box_shown=$(shown "$seconds" "$finished")
    fi
    ratio=-
    if [ "$reference" != "-" ] && [ "$ship_finished" -eq 1 ]; then
        ratio=$(awk -v a="$ship_seconds" -v b="$reference" 'BEGIN { printf "%.2f", a / b }')
    fi
    printf '%-18s %9s %6s %-12s %9s %9s %8s\n' "$name" "$(shown "$ship_seconds" "$ship_finished")" \
        "$found" "$ended" "$box_shown" "$reference" "$ratio"
    printf '%s,%s,%s,%s,%s,%s,%s,%s,%s\n' "$name" "$ship_seconds" "$ship_finished" "$found" "$ended" \
        "$box_seconds" "$box_finished" "$reference" "$ratio" >> "$csv"
    if [[ "$name" =~ ^c4-w([0-9]+)-odd-first$ ]] && [ "$ship_finished" -eq 1 ]; then
        c4_seconds[${BASH_REMATCH[1]}]=$ship_seconds
    fi
done < "$here/ships.txt"

widths=$(printf '%s\n' "${!c4_seconds[@]}" | sort -n)
first=$(head -1 <<< "$widths") last=$(tail -1 <<< "$widths")
if [ -n "$first" ] && [ "$first" != "$last" ]; then
    awk -v a="${c4_seconds[$first]}" -v b="${c4_seconds[$last]}" -v w0="$first" -v w1="$last" \
        'BEGIN { printf "first c/4 odd ship: x%.2f per unit of width (%d to %d cells)\n", (b / a) ^ (1 / (w1 - w0)), w0, w1 }'
fi
[ $faults -eq 0 ]
