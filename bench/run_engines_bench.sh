#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the hard boxes of hard_boxes.txt with each back end (backtrack, sat, portfolio), side by
# side, and writes the figures as CSV: wall seconds of each (a search that reaches the cap shows
# as "> CAP"), the portfolio's time over the better engine's, which engine won its race, and the
# SAT searcher's figure. Every object found is checked by the tool's own acceptance tests; the
# engines must agree on the number of objects of the exhaustive searches.
#   run_engines_bench.sh CLI CSV [NAME...]
# QRV_BENCH_HARD_LIMIT=SECONDS caps each run (default 60); QRV_BENCH_PORTFOLIO_THREADS (default
# 2) is the portfolio's --threads.
set -u
cli=$1 csv=$2
shift 2
only=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cap=${QRV_BENCH_HARD_LIMIT:-60}
threads=${QRV_BENCH_PORTFOLIO_THREADS:-2}

trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<< "$1"; }
# Runs one search; sets seconds, objects and finished (0 when it reached the cap).
run_one() {
    local start end status
    start=$(date +%s.%N)
    "$cli" "$@" --time-limit "$cap" --progress -o "$work/out" > /dev/null 2> "$work/err" < /dev/null
    status=$?
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    objects=$(grep -c '^\.$' "$work/out" 2> /dev/null || true)
    objects=$((objects / 2))
    finished=1
    if grep -q "time limit" "$work/err"; then finished=0; fi
    rm -f "$work/out"
    [ $status -eq 0 ]
}
shown() { if [ "$2" -eq 1 ]; then printf '%.2f' "$1"; else printf '> %s' "$cap"; fi; }

echo "name,backtrack_seconds,backtrack_finished,sat_seconds,sat_finished,portfolio_seconds,portfolio_finished,portfolio_over_best,portfolio_winner,objects,sat_searcher_seconds" > "$csv"
printf '%-19s %10s %10s %10s %9s %-12s %7s %9s\n' name backtrack sat portfolio "pf/best" winner objects "SAT-srch"
faults=0
declare -A c2_seconds
while IFS='|' read -r name reference args; do
    name=$(trim "$name")
    if [ -z "$name" ] || [ "${name:0:1}" = "#" ]; then continue; fi
    if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then continue; fi
    reference=$(trim "$reference")
    read -r -a argv <<< "$args"
    declare -A sec fin obj
    for engine in backtrack sat portfolio; do
        extra=(--engine "$engine")
        [ "$engine" = portfolio ] && extra+=(--threads "$threads")
        if ! run_one "${argv[@]}" "${extra[@]}"; then
            echo "$name: $engine failed: $(tail -1 "$work/err")"
            faults=$((faults + 1))
        fi
        sec[$engine]=$seconds fin[$engine]=$finished obj[$engine]=$objects
        [ "$engine" = portfolio ] && winner=$(sed -n 's/^Portfolio: the \([a-zA-Z ]*\) answered first\(.*\)/\1\2/p' "$work/err" | sed 's/; a SAT solver found the last object first/, then SAT/; s/ and searched to the end//; s/; the SAT solvers.*//')
    done
    # Every engine that finished found the same number of objects.
    counts=$(for e in backtrack sat portfolio; do [ "${fin[$e]}" -eq 1 ] && echo "${obj[$e]}"; done | sort -u | wc -l)
    if [ "$counts" -gt 1 ]; then
        echo "$name: MISMATCH: objects ${obj[backtrack]} ${obj[sat]} ${obj[portfolio]}"
        faults=$((faults + 1))
    fi
    best=$(awk -v a="${sec[backtrack]}" -v fa="${fin[backtrack]}" -v b="${sec[sat]}" -v fb="${fin[sat]}" \
        'BEGIN { if (!fa) a = 1e9; if (!fb) b = 1e9; print (a < b ? a : b) }')
    ratio=$(awk -v p="${sec[portfolio]}" -v b="$best" 'BEGIN { if (b >= 1e9) print "-"; else printf "%.2f", (b > 0 ? p / b : 0) }')
    printf '%-19s %10s %10s %10s %9s %-12s %7s %9s\n' "$name" "$(shown "${sec[backtrack]}" "${fin[backtrack]}")" \
        "$(shown "${sec[sat]}" "${fin[sat]}")" "$(shown "${sec[portfolio]}" "${fin[portfolio]}")" \
        "$ratio" "${winner:--}" "${obj[portfolio]}" "$reference"
    printf '%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n' "$name" "${sec[backtrack]}" "${fin[backtrack]}" \
        "${sec[sat]}" "${fin[sat]}" "${sec[portfolio]}" "${fin[portfolio]}" "$ratio" "${winner:--}" \
        "${obj[portfolio]}" "$reference" >> "$csv"
    if [[ "$name" == c2-all-w* ]]; then
        for e in backtrack sat portfolio; do
            [ "${fin[$e]}" -eq 1 ] && c2_seconds[$e,${name#c2-all-w}]=${sec[$e]}
        done
        # The better of the two engines at this width, which the portfolio should follow.
        if awk -v b="$best" 'BEGIN { exit !(b < 1e9) }'; then c2_seconds[better,${name#c2-all-w}]=$best; fi
    fi
done < "$here/hard_boxes.txt"

# The growth of the exhaustive c/2 searches per row of width, for each engine (and the better of
# the two at each width) from the first to the last width it finished within the cap; then the
# portfolio's from each width to the next, which follows the backtracker's at narrow widths and
# the SAT solver's where that is ahead.
growth=""
for e in backtrack sat better portfolio; do
    widths=$(for key in "${!c2_seconds[@]}"; do [ "${key%%,*}" = "$e" ] && echo "${key#*,}"; done | sort -n)
    first=$(head -1 <<< "$widths") last=$(tail -1 <<< "$widths")
    [ -z "$first" ] || [ "$first" = "$last" ] && continue
    growth+=$(awk -v a="${c2_seconds[$e,$first]}" -v b="${c2_seconds[$e,$last]}" -v n=$((last - first)) \
        -v e="$e" -v f="$first" -v l="$last" 'BEGIN { printf " %s x%.2f (%d to %d);", e, (b / a) ^ (1 / n), f, l }')
done
[ -n "$growth" ] && echo "c/2 growth per row of width:${growth%;}"
steps=""
widths=$(for key in "${!c2_seconds[@]}"; do [ "${key%%,*}" = portfolio ] && echo "${key#*,}"; done | sort -n)
previous=""
for w in $widths; do
    [ -n "$previous" ] && steps+=$(awk -v a="${c2_seconds[portfolio,$previous]}" -v b="${c2_seconds[portfolio,$w]}" \
        -v p="$previous" -v w="$w" 'BEGIN { printf " %d-%d x%.2f;", p, w, b / a }')
    previous=$w
done
[ -n "$steps" ] && echo "c/2 portfolio growth by width:${steps%;}"
echo "CSV: $csv"
[ $faults -eq 0 ]
