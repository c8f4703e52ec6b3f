#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rounds of time-boxed pieces against plain pieces on p3-19-eightfold-all (19 x 19 x 3,
# eight-fold, 17727 objects): the one-thread time, its ideal on 8 workers (one-thread time / 8),
# 64 pieces run by GNU parallel -j 8 to their ends, and the same pieces run by the rounds recipe
# (scripts/recipes/parallel-pieces.sh with --time-limit T --split-rest 8, T = QRV_ROUND_SECONDS,
# default 2): wall seconds from the split to the merged output, and how far each is from the
# ideal. Both must
# commit the whole run's 17727 objects.
#   run_rounds_bench.sh CLI CSV
set -u
cli=$(realpath "$1") csv=$2
recipes=$(realpath "$(dirname "$0")/../scripts/recipes")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SPACE=(--rows 19 --cols 19 --period 3 --symmetry eight-fold)
KNOWN=17727
T=${QRV_ROUND_SECONDS:-2}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
command -v parallel > /dev/null || { echo "GNU parallel is missing: no rounds benchmark"; exit 0; }
cd "$work" || exit 1
faults=0
start=$(now)
"$cli" "${SPACE[@]}" --all -o whole.txt 2> /dev/null
one=$(elapsed "$start" "$(now)")
ideal=$(awk -v a="$one" 'BEGIN { printf "%.2f", a / 8 }')

# plain NAME: 64 pieces, each run to its end, 8 at a time
split() {
    mkdir "$1"
    "$cli" "${SPACE[@]}" --split 64 --threads 8 --split-prefix "$1/p" -o "$1/split.txt" 2> /dev/null
}
start=$(now)
split plain
sed -n 's/^piece //p' plain/p.pieces |
    parallel -j 8 "$cli" --load {} --all --dump {} --output {.}.out 2> /dev/null
# Up to the merged result, as the rounds recipe ends with its --merge (1.6 s of 17727 objects).
plain_objects=$("$cli" --merge plain.txt plain/p.pieces 2>&1 | sed -n 's/^\([0-9]*\) objects.*/\1/p')
plain=$(elapsed "$start" "$(now)")

start=$(now)
split rounds
QUORVEX_CLI=$cli QUORVEX_ROUND="--time-limit $T --split-rest 8" QUORVEX_ROUNDS=200 \
    "$recipes/parallel-pieces.sh" rounds/p.pieces rounds.txt -j 8 > /dev/null 2> rounds.err
rounds=$(elapsed "$start" "$(now)")
rounds_objects=$(sed -n 's/^\([0-9]*\) objects.*/\1/p' rounds.err)
handed=$(ls rounds/*-r-*.qrd 2> /dev/null | wc -l)

for n in "$plain_objects" "$rounds_objects"; do
    [ "$n" = "$KNOWN" ] || { echo "mismatch: $n objects, not $KNOWN"; faults=$((faults + 1)); }
done
ratio() { awk -v a="$1" -v b="$ideal" 'BEGIN { printf "%.2fx", a / b }'; }
printf 'p3-19-eightfold-all on %s cores: one thread %ss, ideal on 8 %ss\n' "$(nproc)" "$one" "$ideal"
printf '%-44s %9s %12s\n' way seconds "of ideal"
printf '%-44s %9s %12s\n' "64 pieces, parallel -j 8" "$plain" "$(ratio "$plain")"
printf '%-44s %9s %12s\n' "rounds, --time-limit $T --split-rest 8 ($handed new)" "$rounds" \
    "$(ratio "$rounds")"
{
    echo "way,seconds,of_ideal"
    echo "one thread,$one,"
    echo "plain pieces,$plain,$(ratio "$plain")"
    echo "rounds,$rounds,$(ratio "$rounds")"
} > "$csv"
exit $((faults > 0))
