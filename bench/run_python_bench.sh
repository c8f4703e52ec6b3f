#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python module's cost over the tool's: each search of the table run to its end by
# quorvex-cli and by the module (objects gathered as Python values), alternately, and the
# medians of their CPU seconds (user + system) written as CSV with the module's overhead in %
# (the issue's mark is 2 %). Both must find the same number of objects.
#   run_python_bench.sh CLI PYTHON_PACKAGE_DIR CSV
# QRV_BENCH_PYTHON_RUNS (default 3) runs of each.
set -u
cli=$1 package=$2 csv=$3
runs=${QRV_BENCH_PYTHON_RUNS:-3}
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | tool's arguments | the module's keywords
table=(
    "c2_ships|--rows 7 --cols 12 --period 4 --dy 2|rows=7, cols=12, period=4, dy=2"
    "gliders_9x9|--rows 9 --cols 9 --period 4 --dx 1 --dy 1|rows=9, cols=9, period=4, dx=1, dy=1"
)

cpu() { awk '{ printf "%.3f", $1 + $2 }' "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "name,objects,cli_cpu_seconds,python_cpu_seconds,python_over_cli_percent" > "$csv"
printf '%-14s %8s %10s %10s %9s\n' name objects cli python "over %"
faults=0
for row in "${table[@]}"; do
    IFS='|' read -r name args keywords <<< "$row"
    read -r -a argv <<< "$args"
    : > "$work/cli" && : > "$work/py"
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%U %S" -o "$work/t" "$cli" "${argv[@]}" --all --format jsonl -o "$work/out" \
            2> /dev/null < /dev/null || faults=$((faults + 1))
        cpu "$work/t" >> "$work/cli" && echo >> "$work/cli"
        cli_objects=$(wc -l < "$work/out")
        rm -f "$work/out"
        PYTHONPATH=$package /usr/bin/time -f "%U %S" -o "$work/t" "$python" -c \
            "import quorvex; print(len(quorvex.Search($keywords).run().objects))" > "$work/py_out" ||
            faults=$((faults + 1))
        cpu "$work/t" >> "$work/py" && echo >> "$work/py"
        if [ "$(cat "$work/py_out")" != "$cli_objects" ]; then
            echo "$name: the tool found $cli_objects objects, the module $(cat "$work/py_out")"
            faults=$((faults + 1))
        fi
    done
    c=$(median < "$work/cli") p=$(median < "$work/py")
    over=$(awk -v c="$c" -v p="$p" 'BEGIN { printf "%.1f", (c > 0 ? 100 * (p - c) / c : 0) }')
    echo "$name,$cli_objects,$c,$p,$over" >> "$csv"
    printf '%-14s %8s %10s %10s %9s\n' "$name" "$cli_objects" "$c" "$p" "$over"
done
[ $faults -eq 0 ] || { echo "python bench: $faults faults"; exit 1; }
