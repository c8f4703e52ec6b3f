#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the benchmark searches of problems.txt with quorvex-cli, one line each, and writes the
# same figures as CSV. A search that finds another number of objects than it must is a fault,
# not a result: it is marked and the script exits with status 1.
#   run_bench.sh CLI CSV [NAME...]
# QRV_BENCH_TIME_LIMIT=SECONDS caps each search; QRV_BENCH_ARGS adds arguments to every search
# (QRV_BENCH_ARGS="--set order_follows_motion=0" measures the order of before).
set -u
cli=$1 csv=$2
shift 2
only=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "name,wall_seconds,calculations,calculations_per_second,objects,expected,verdict" > "$csv"
printf '%-18s %9s %14s %14s %8s  %s\n' name seconds calculations "per second" objects verdict
mismatches=0
trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<< "$1"; }
while IFS='|' read -r name expected args; do
    name=$(trim "$name")
    if [ -z "$name" ] || [ "${name:0:1}" = "#" ]; then continue; fi
    if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "$name"; then continue; fi
    expected=$(trim "$expected")
    read -r -a argv <<< "$args"
    limit=()
    [ -n "${QRV_BENCH_TIME_LIMIT:-}" ] && limit=(--time-limit "$QRV_BENCH_TIME_LIMIT")
    read -r -a extra <<< "${QRV_BENCH_ARGS:-}"
    limit+=("${extra[@]}")
    start=$(date +%s.%N)
    "$cli" "${argv[@]}" "${limit[@]}" --progress > "$work/out" 2> "$work/err" < /dev/null
    status=$?
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    calculations=$(sed -n 's/^Total: \([0-9]*\) calculations.*/\1/p' "$work/err" | tail -1)
    calculations=${calculations:-0}
    objects=$(grep -c '^#$' "$work/out")
    rate=$(awk -v c="$calculations" -v s="$seconds" 'BEGIN { printf "%d", (s > 0 ? c / s : 0) }')
    verdict=ok
    if [ $status -ne 0 ]; then
        verdict="exit status $status"
        mismatches=$((mismatches + 1))
    elif grep -q "time limit" "$work/err"; then
        verdict="stopped at the time limit"
        mismatches=$((mismatches + 1))
    elif [ "$objects" -ne "$expected" ]; then
        verdict="MISMATCH: expected $expected objects"
        mismatches=$((mismatches + 1))
    fi
    printf '%-18s %9.3f %14d %14d %8d  %s\n' "$name" "$seconds" "$calculations" "$rate" \
        "$objects" "$verdict"
    printf '%s,%.3f,%d,%d,%d,%d,%s\n' "$name" "$seconds" "$calculations" "$rate" "$objects" \
        "$expected" "$verdict" >> "$csv"
done < "$here/problems.txt"
echo "CSV: $csv"
[ $mismatches -eq 0 ]
