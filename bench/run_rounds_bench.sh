#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The rounds recipe against plain pieces on p3-19-eightfold-all (19 x 19 x 3, eight-fold, 17727
# objects): the one-thread time, its ideal on 8 workers (one-thread time / 8), then, taking
# turns, 64 pieces run by GNU parallel -j 8 to their ends, and the README's recipe
# (scripts/recipes/parallel-pieces.sh -j 8) over a split in QRV_ROUNDS_SPLIT pieces (default 32)
# with QUORVEX_ROUND="--time-limit T --split-rest 8" (T = QRV_ROUND_SECONDS, default 600: the
# queue asks the longest run to hand on when a worker is free, so the limit is only a backstop).
# Each run: wall seconds from the split to the merged output; the table shows the medians of
# QRV_ROUNDS_RUNS runs of each (default 3) and the load average before and after (the machine
# may be shared: 8 workers may not get 8 free cores). Every run must commit the whole run's
# 17727 objects.
#   run_rounds_bench.sh CLI CSV
set -u
cli=$(realpath "$1") csv=$2
recipes=$(realpath "$(dirname "$0")/../scripts/recipes")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SPACE=(--rows 19 --cols 19 --period 3 --symmetry eight-fold)
KNOWN=17727
T=${QRV_ROUND_SECONDS:-600}
SPLIT=${QRV_ROUNDS_SPLIT:-32}
RUNS=${QRV_ROUNDS_RUNS:-3}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load() { cut -d' ' -f1 /proc/loadavg; }
command -v parallel > /dev/null || { echo "GNU parallel is missing: no rounds benchmark"; exit 0; }
cd "$work" || exit 1
faults=0
load_before=$(load)
start=$(now)
"$cli" "${SPACE[@]}" --all -o whole.txt 2> /dev/null
one=$(elapsed "$start" "$(now)")
ideal=$(awk -v a="$one" 'BEGIN { printf "%.2f", a / 8 }')

# check NAME OBJECTS: the run merged the whole run's objects
check() {
    [ "$2" = "$KNOWN" ] || { echo "$1: $2 objects, not $KNOWN"; faults=$((faults + 1)); }
}
plain_times=() recipe_times=() handed=()
for run in $(seq 1 "$RUNS"); do
    rm -rf plain recipe && mkdir plain recipe
    start=$(now)
    "$cli" "${SPACE[@]}" --split 64 --threads 8 --split-prefix plain/p -o plain/split.txt 2> /dev/null
    sed -n 's/^piece //p' plain/p.pieces |
        parallel -j 8 "$cli" --load {} --all --dump {} --output {.}.out 2> /dev/null
    objects=$("$cli" --merge plain.txt plain/p.pieces 2>&1 | sed -n 's/^\([0-9]*\) objects.*/\1/p')
    plain_times+=("$(elapsed "$start" "$(now)")")
    check "plain pieces, run $run" "$objects"

    start=$(now)
    "$cli" "${SPACE[@]}" --split "$SPLIT" --threads 8 --split-prefix recipe/p \
        -o recipe/split.txt 2> /dev/null
    QUORVEX_CLI=$cli QUORVEX_ROUND="--time-limit $T --split-rest 8" \
        "$recipes/parallel-pieces.sh" recipe/p.pieces recipe.txt -j 8 > /dev/null 2> recipe.err
    recipe_times+=("$(elapsed "$start" "$(now)")")
    check "recipe, run $run" "$(sed -n 's/^\([0-9]*\) objects, .* distinct.*/\1/p' recipe.err)"
    handed+=("$(ls recipe/*-r-*.qrd 2> /dev/null | wc -l)")
done
plain=$(median "${plain_times[@]}") recipe=$(median "${recipe_times[@]}")
ratio() { awk -v a="$1" -v b="$ideal" 'BEGIN { printf "%.2fx", a / b }'; }
printf 'p3-19-eightfold-all on %s cores (load %s before, %s after): one thread %ss, ideal on 8 %ss\n' \
    "$(nproc)" "$load_before" "$(load)" "$one" "$ideal"
printf '%-52s %9s %9s  %s\n' way median "of ideal" "runs (s)"
printf '%-52s %9s %9s  %s\n' "64 pieces, parallel -j 8" "$plain" "$(ratio "$plain")" \
    "${plain_times[*]}"
printf '%-52s %9s %9s  %s\n' "recipe, $SPLIT pieces, --split-rest 8 ($(median "${handed[@]}") handed on)" \
    "$recipe" "$(ratio "$recipe")" "${recipe_times[*]}"
{
    echo "way,seconds,of_ideal"
    echo "one thread,$one,"
    echo "plain pieces,$plain,$(ratio "$plain")"
    echo "recipe,$recipe,$(ratio "$recipe")"
} > "$csv"
exit $((faults > 0))
