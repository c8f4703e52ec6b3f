#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs quorvex-cli in pieces and on threads as a user or a batch runner would, and checks that the
# objects (as patterns, checked under Life by object_check) are exactly those of one whole run.
#   parallel_tests.sh CLI OBJECT_CHECK WORK_DIR
set -u
cli=$1 check=$2 work=$3
. "$(dirname "$0")/checks.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# shapes DX DY PERIOD FILE: the sorted patterns of the objects in FILE (fails on a wrong object)
shapes() {
    "$check" "$1" "$2" "$3" "$4" > "$4.shapes" || fail "object_check $4"
    sort "$4.shapes"
}
# same_objects NAME DX DY PERIOD WHOLE PIECES: the same patterns as often as in the whole run
# (the patterns are cut to their window, so one shape at two places of the box comes twice there)
same_objects() {
    shapes "$2" "$3" "$4" "$5" > a.sorted
    shapes "$2" "$3" "$4" "$6" > b.sorted
    [ -s a.sorted ] || fail "$1: the whole run found nothing to compare"
    cmp -s a.sorted b.sorted ||
        fail "$1: $(wc -l < b.sorted) objects instead of the whole run's $(wc -l < a.sorted)"
}

# name | dx dy period | search
CASES='p2 oscillators|0 0 2|--rows 5 --cols 5 --period 2
c/4 gliders|1 1 4|--rows 5 --cols 5 --period 4 --dx 1 --dy 1
mirror-x, at most 10 ON|0 0 2|--rows 7 --cols 7 --period 2 --symmetry mirror-x --set max_on_gen0=10
eight-fold|0 0 2|--rows 10 --cols 10 --period 2 --symmetry eight-fold
marked gliders|1 1 4|--rows 5 --cols 5 --period 4 --dx 1 --dy 1 --marks one.marks'
printf '?????\n?*???\n' > one.marks

while IFS='|' read -r name motion search; do
    read -r dx dy period <<< "$motion"
    read -r -a space <<< "$search"
    "$cli" "${space[@]}" --all > whole.txt 2> whole.err
    expect_status "$name whole" 0 $?

    # Pieces, each run on its own; objects met while splitting count with them.
    rm -rf pieces && mkdir pieces
    "$cli" "${space[@]}" --split 8 --split-prefix pieces/p > split.txt 2> split.err
    expect_status "$name split" 0 $?
    expect_text "$name split" "piece" split.err
    cp split.txt pieces.txt
    for f in pieces/p-*.qrd; do
        [ -e "$f" ] || continue
        "$cli" --load "$f" --all >> pieces.txt 2> piece.err
        expect_status "$name piece $f" 0 $?
    done
    same_objects "$name: split in 8" "$dx" "$dy" "$period" whole.txt pieces.txt

    # Four threads.
    "$cli" "${space[@]}" --all --threads 4 > threads.txt 2> threads.err
    expect_status "$name threads" 0 $?
    expect_text "$name threads" "Search completed:  $(grep -c '^#' whole.txt) object" threads.err
    same_objects "$name: 4 threads" "$dx" "$dy" "$period" whole.txt threads.txt

    # Stopped every 2500 calculations and continued, the thread count changing each time; the
    # first run also saves every 700 calculations while its threads search.
    : > stopped.txt
    rm -f stopped.qrd
    "$cli" "${space[@]}" --all --threads 3 --max-calculations 2500 --dump stopped.qrd \
        --dump-interval 700 >> stopped.txt 2> stopped.err
    runs=1
    while ! grep -q "Search completed" stopped.err && [ $runs -lt 300 ]; do
        "$cli" --load stopped.qrd --all --threads $((runs % 4 + 1)) --max-calculations 2500 \
            --dump stopped.qrd >> stopped.txt 2> stopped.err
        rc=$?
        [ $rc -eq 0 ] || { fail "$name stopped: exit status $rc: $(cat stopped.err)"; break; }
        runs=$((runs + 1))
    done
    same_objects "$name: stopped and continued ($runs runs)" "$dx" "$dy" "$period" whole.txt stopped.txt
done <<< "$CASES"

GLIDER=(--rows 5 --cols 5 --period 4 --dx 1 --dy 1)
"$cli" "${GLIDER[@]}" --all > glider.txt 2> /dev/null
# c/2 ships 9 cells wide: large enough that a split into a few pieces leaves them work after
# the split run's probing (a split into many pieces finishes it in the split run).
C2=(--rows 9 --cols 8 --period 4 --dx 2)
"$cli" "${C2[@]}" --all > c2.txt 2> /dev/null

# A split search through GNU parallel, each piece saving its state as it ends; the pieces of the
# state of the split, loaded again with --split, are split once more.
rm -rf gnu && mkdir gnu
"$cli" "${C2[@]}" --split 3 --threads 2 --split-prefix gnu/piece > gnu-split.txt 2> gnu-split.err
expect_status "parallel split" 0 $?
# As many files as asked for (a job array is sized by it), each holding many subtrees.
[ "$(ls gnu/*.qrd | wc -l)" -eq 3 ] || fail "--split 3: $(ls gnu/*.qrd | wc -l) files instead of 3"
[ "$(grep -c '^piece ' gnu/piece.pieces)" -eq 3 ] || fail "--split 3: the list does not name 3 pieces"
expect_text "parallel split" "subtrees" gnu-split.err
parallel -j 4 "$cli" --load {} --all --dump {} --output {.}.out ::: gnu/piece-*.qrd 2> gnu.err
expect_status "GNU parallel" 0 $?
# The objects of --output files have no '#' lines; object_check reads both forms.
cat gnu-split.txt > gnu-all.txt
cat gnu/piece-*.out >> gnu-all.txt 2> /dev/null
same_objects "GNU parallel" 2 0 4 c2.txt gnu-all.txt
# Every piece is complete now: loading them again finds nothing more.
for f in gnu/piece-*.qrd; do
    "$cli" --load "$f" --all > again.txt 2> again.err
    [ -s again.txt ] && fail "GNU parallel: $f found more objects when loaded again"
    expect_text "GNU parallel: $f completed" "Search completed" again.err
done

# A threaded state split into pieces, and a piece split again, still make the whole.
"$cli" "${C2[@]}" --all --threads 4 --max-objects 7 --dump multi.qrd > multi.txt 2> multi.err
expect_status "threads to pieces" 0 $?
rm -rf re && mkdir re
"$cli" --load multi.qrd --split 3 --split-prefix re/a >> multi.txt 2> re.err
expect_status "split of a multi-piece state" 0 $?
# (where the threads stopped varies, so the split may have finished the search itself)
if [ -e re/a-0001.qrd ]; then
    "$cli" --load re/a-0001.qrd --split 1 --split-prefix re/b >> multi.txt 2> re.err
    expect_status "split of a piece" 0 $?
    rm re/a-0001.qrd
fi
for f in re/*.qrd; do "$cli" --load "$f" --all >> multi.txt 2> /dev/null; done
same_objects "threads, then split, then split again" 2 0 4 c2.txt multi.txt

# Ctrl+C on a threaded run saves every thread's piece; the rest comes with other thread counts.
set -m
: > int.txt
rm -f int.qrd
"$cli" --rows 6 --cols 6 --period 2 --marks one.marks --set max_on_gen0=8 --all > int-whole.txt 2> /dev/null
"$cli" --rows 6 --cols 6 --period 2 --marks one.marks --set max_on_gen0=8 --all --threads 4 \
    --dump int.qrd --output int.txt 2> int.err &
pid=$!
wait_for_file int.txt || true # a search that ends first is handled below
kill -s INT $pid
wait $pid
rc=$?
set +m
if grep -q "Search completed" int.err; then
    # The search ended before the signal came; one that comes during the last save or the
    # release of the lock still ends the program with 130.
    [ $rc -eq 0 ] || [ $rc -eq 130 ] || fail "SIGINT after the end: exit status $rc"
else
    expect_status "SIGINT" 130 $rc
    expect_text "SIGINT" "Search interrupted." int.err
    "$cli" --load int.qrd --all --threads 2 --output int.txt 2> int2.err
    expect_status "SIGINT continued" 0 $?
fi
{ cat int.txt; } > int-all.txt
same_objects "SIGINT and continued" 0 0 2 int-whole.txt int-all.txt

# Bad input: a clear message, the right status, nothing lost.
mkdir -p taken && "$cli" "${C2[@]}" --split 2 --split-prefix taken/p > /dev/null 2>&1
cp taken/p-0001.qrd kept.qrd
while IFS='|' read -r want text args; do
    read -r -a argv <<< "$args"
    "$cli" "${argv[@]}" > /dev/null 2> case.err < /dev/null
    expect_status "$args" "$want" $?
    expect_text "$args" "$text" case.err
done <<'BAD'
2|--split needs a number of pieces from 1|--rows 5 --cols 5 --split 0 --split-prefix x
2|--split needs a number of pieces from 1|--rows 5 --cols 5 --split many --split-prefix x
2|--split needs --split-prefix|--rows 5 --cols 5 --split 4
2|--split-prefix needs --split N|--rows 5 --cols 5 --split-prefix x
2|--threads needs a whole number|--rows 5 --cols 5 --threads -1
1|cells over 2 generations on 100000000 threads needs|--rows 5 --cols 5 --period 2 --threads 100000000
2|do not apply|--rows 5 --cols 5 --split 4 --split-prefix x --dump d.qrd
2|do not apply to a combine search|--rows 5 --cols 5 --set combine_only=1 --threads 2
2|do not apply to a combine search|--rows 5 --cols 5 --set combine_only=1 --split 2 --split-prefix x
1|does not exist|--rows 5 --cols 5 --split 4 --split-prefix no/such/folder/p
1|is not a regular file|--load /dev/zero --threads 2
1|Cannot open state file|--load missing.qrd --threads 2
1|give --force to replace them|--rows 9 --cols 8 --period 4 --dx 2 --split 2 --split-prefix taken/p
BAD
cmp -s taken/p-0001.qrd kept.qrd || fail "a refused split changed the pieces already there"
# One piece asked for holds all the subtrees, and the pieces of the earlier split beyond it must
# go.
"$cli" "${C2[@]}" --split 1 --split-prefix taken/p --force > /dev/null 2> force.err
expect_status "--force" 0 $?
[ "$(ls taken/*.qrd | wc -l)" -eq 1 ] || fail "--force: $(ls taken) instead of one piece"
"$cli" "${GLIDER[@]}" --all --threads $(($(nproc) + 1)) --max-objects 1 > many.txt 2> many.err
expect_status "more threads than cores" 0 $?
expect_text "more threads than cores" "cores" many.err
"$cli" "${GLIDER[@]}" --all --threads 0 > zero.txt 2> zero.err
expect_status "--threads 0" 0 $?
same_objects "--threads 0" 1 1 4 glider.txt zero.txt
# A multi-piece state is pieces one after another: without --threads it continues on one thread.
rm -rf cat && mkdir cat
"$cli" "${C2[@]}" --split 3 --split-prefix cat/p > cat.txt 2> /dev/null
cat cat/p-*.qrd > cat/all.qrd
"$cli" --load cat/all.qrd --all >> cat.txt 2> cat.err
expect_status "multi-piece state on one thread" 0 $?
same_objects "multi-piece state on one thread" 2 0 4 c2.txt cat.txt

# --threads 0 counts the CPUs the process may use: its affinity mask, and Slurm's allocation.
threads_of() { "$@" --rows 5 --cols 5 --period 2 --all --threads 0 --progress -o /dev/null 2>&1 |
    sed -n 's/.*objects\? in this run, \([0-9]*\) threads\?$/\1/p'; }
if command -v taskset > /dev/null && [ "$(nproc)" -ge 2 ]; then
    n=$(threads_of taskset -c 0 "$cli")
    [ "$n" = 1 ] || fail "--threads 0 under taskset -c 0: '$n' threads, not 1"
    n=$(SLURM_CPUS_PER_TASK=2 threads_of "$cli")
    [ "$n" = 2 ] || fail "--threads 0 with SLURM_CPUS_PER_TASK=2: '$n' threads, not 2"
else
    echo "skipped: --threads 0 under taskset (no taskset, or one CPU)"
fi

if [ $failures -ne 0 ]; then
    echo "parallel: $failures failed"
    exit 1
fi
echo "parallel: all passed"
