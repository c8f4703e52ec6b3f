#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The parallel section of `make bench`: each exhaustive search below runs with --threads 1, 2, 4
# and 8, and split into pieces (--split 64) that GNU parallel runs 8 at a time; the table gives
# the wall time (the split run included) and the speed-up over one thread, the number of pieces
# and the largest piece's share of the calculations. Every way must find the search's known
# number of objects (a difference is a fault and makes the script exit with status 1).
#   run_parallel_bench.sh CLI CSV [NAME...]
set -u
cli=$1 csv=$2
shift 2
only=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cores=$(nproc)
echo "Parallel searches on a machine with $cores cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$cores" -lt 8 ] && echo "This machine has fewer than 8 cores: runs with more threads than cores share them."
command -v parallel > /dev/null || echo "GNU parallel is missing (apt-get install parallel): no piece runs."

# name | objects | arguments (each search runs with --all). The last takes more than a minute on
# one core.
PROBLEMS='p3-eightfold-all    |   165 | --rows 15 --cols 15 --period 3 --symmetry eight-fold
c2w8-all            |    56 | --rows 8 --cols 8 --period 4 --dx 2
c2w9-all            |    74 | --rows 9 --cols 8 --period 4 --dx 2
c2w10-all           |    92 | --rows 10 --cols 8 --period 4 --dx 2
c25w15m-all         |     3 | --rows 15 --cols 12 --period 5 --dx 2 --symmetry mirror-y
p3-19-eightfold-all | 17727 | --rows 19 --cols 19 --period 3 --symmetry eight-fold'

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
speedup() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1fx", (b > 0 ? a / b : 0) }'; }
objects_in() { cat "$@" 2> /dev/null | grep -c '^#$'; }

echo "name,ways,seconds,speedup,objects,verdict" > "$csv"
printf '%-19s %15s %15s %15s %15s %16s %7s %8s %7s\n' name "1 thread" "2 threads" "4 threads" \
    "8 threads" "64 pieces -j 8" pieces largest objects
faults=0
while IFS='|' read -r name known args; do
    name=$(echo $name) known=$(echo $known)
    if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then continue; fi
    read -r -a argv <<< "$args"
    row=$(printf '%-19s' "$name")
    base=0 base_objects=$known
    for t in 1 2 4 8; do
        start=$(now)
        "$cli" "${argv[@]}" --all --threads $t > "$work/out" 2> "$work/err" < /dev/null
        status=$?
        end=$(now)
        seconds=$(elapsed "$start" "$end")
        objects=$(objects_in "$work/out")
        rm -f "$work/out"
        [ $t -eq 1 ] && base=$seconds
        verdict=ok
        if [ $status -ne 0 ] || [ "$objects" -ne "$base_objects" ]; then
            verdict="FAULT: status $status, $objects objects"
            faults=$((faults + 1))
        fi
        row+=$(printf ' %8ss %5s' "$seconds" "$(speedup "$base" "$seconds")")
        echo "$name,threads $t,$seconds,$(speedup "$base" "$seconds"),$objects,$verdict" >> "$csv"
    done
    if command -v parallel > /dev/null; then
        rm -rf "$work/p" && mkdir "$work/p"
        start=$(now)
        # The split run cuts on as many threads as the pieces then run on.
        "$cli" "${argv[@]}" --split 64 --threads 8 --split-prefix "$work/p/piece" --progress \
            > "$work/p/split.out" 2> "$work/p/split.err"
        status=$?
        # A small search may end in the split run itself, leaving no pieces.
        count=$(find "$work/p" -name 'piece-*.qrd' | wc -l)
        if [ $status -eq 0 ] && [ "$count" -gt 0 ]; then
            parallel -j 8 "'$cli' --load {} --all --progress > {.}.out 2> {.}.err" ::: "$work"/p/piece-*.qrd
            status=$?
        fi
        end=$(now)
        # The largest piece's share of all the calculations (the split run's included).
        largest=$(awk '/^Total:/ { s += $2; if (FILENAME !~ /split/ && $2 > m) m = $2 }
            END { printf "%.1f%%", (s > 0 ? 100 * m / s : 0) }' "$work"/p/split.err \
            $(find "$work/p" -name 'piece-*.err'))
        seconds=$(elapsed "$start" "$end")
        objects=$(objects_in "$work/p/split.out" $(find "$work/p" -name 'piece-*.out'))
        verdict=ok
        if [ $status -ne 0 ] || [ "$objects" -ne "$base_objects" ]; then
            verdict="FAULT: status $status, $objects objects"
            faults=$((faults + 1))
        fi
        row+=$(printf ' %9ss %5s %7d %8s' "$seconds" "$(speedup "$base" "$seconds")" "$count" "$largest")
        echo "$name,split 64 parallel -j 8,$seconds,$(speedup "$base" "$seconds"),$objects,$verdict" >> "$csv"
    fi
    printf '%s %7d\n' "$row" "$base_objects"
done <<< "$PROBLEMS"
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CSV: $csv"
[ $faults -eq 0 ]
