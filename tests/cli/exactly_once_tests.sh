#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Exactly-once results across kills and reruns: a search run in pieces whose runs are killed with
# SIGKILL at random moments (searching, saving, writing an object) and run again, many times over,
# must end with the objects of one whole run, none twice and none missing; and the refusals that
# keep objects from being lost or doubled (a lock held by a live run, an output cut shorter or
# changed, a tail nothing proves to be the search's own) each say why and change nothing.
#   exactly_once_tests.sh CLI OBJECT_CHECK WORK_DIR [KILLS_PER_PIECE]
set -u
cli=$1 check=$2 work=$3 kills=${4:-12}
. "$(dirname "$0")/checks.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

SPACE=(--rows 15 --cols 15 --period 3 --symmetry eight-fold)
# Large enough that the split leaves pieces with work in them (about 4 s in all).
PIECES_SPACE=(--rows 17 --cols 17 --period 3 --symmetry eight-fold)
# blocks FILE: each object of the text format on one line, sorted (a block ends with ". .")
blocks() { awk 'BEGIN { RS = "\n[.]\n[.]\n" } NF { gsub("\n", "/"); print }' "$1" | sort; }

"$cli" "${SPACE[@]}" --all -o whole.txt --collect whole.col.rle 2> whole.err
expect_status "whole run" 0 $?
blocks whole.txt > whole.blocks
[ "$(wc -l < whole.blocks)" -eq 165 ] || fail "whole run: $(wc -l < whole.blocks) objects, not 165"

kills_tried=0 reruns=0
# labels FILE...: the objects of --collect files, an apgcode a line, sorted
labels() { sed -n 's/^#C [0-9]* at [0-9]*, [0-9]*: //p' "$@" | sort; }
# collection_matches NAME EXPECTED ACTUAL...: the collections hold the expected objects, each once
collection_matches() {
    local name=$1 expected=$2 lost doubled
    shift 2
    lost=$(comm -23 <(labels "$expected") <(labels "$@") | wc -l)
    doubled=$(comm -13 <(labels "$expected") <(labels "$@") | wc -l)
    cmp -s <(labels "$expected") <(labels "$@") ||
        fail "$name: --collect holds $(labels "$@" | wc -l) objects, not the whole run's $(labels "$expected" | wc -l): $lost lost, $doubled doubled"
    echo "$name: --collect $(labels "$@" | wc -l) objects, $lost lost, $doubled doubled"
}

# kill_runs NAME STATE OUTPUT INTERVAL FIRST EXTRA: runs the state to its end, killing the first `kills`
# runs with SIGKILL after a random delay (a save every INTERVAL calculations, so that kills land
# in saves and in object writes as well as in the search), each rerun continuing from what is on
# disk: FIRST the arguments of a run before the state exists, EXTRA those of every run. Every run
# also collects its objects (--collect OUTPUT's name with .col.rle), which the state carries.
kill_runs() {
    local name=$1 state=$2 out=$3 interval=$4 k status pid
    local -a first extra args
    read -r -a first <<< "$5"
    read -r -a extra <<< "$6"
    for k in $(seq 1 "$kills"); do
        if [ -e "$state" ]; then args=(--load "$state"); else args=("${first[@]}"); fi
        "$cli" "${args[@]}" "${extra[@]}" --all --dump "$state" --dump-interval "$interval" -o "$out" \
            --collect "${out%.*}.col.rle" > /dev/null 2> run.err &
        pid=$!
        sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
        kill -9 "$pid" 2> /dev/null && kills_tried=$((kills_tried + 1))
        wait "$pid" 2> /dev/null
        status=$?
        reruns=$((reruns + 1))
        # A kill that came after the end is no kill; a run that ended may only have succeeded.
        if [ "$status" -ne 137 ] && [ "$status" -ne 0 ]; then
            fail "$name: run $k ended with $status: $(head -c 300 run.err)"
            return
        fi
    done
    "$cli" --load "$state" "${extra[@]}" --all --dump "$state" -o "$out" \
        --collect "${out%.*}.col.rle" > /dev/null 2> run.err
    expect_status "$name: last run" 0 $?
    reruns=$((reruns + 1))
    expect_text "$name: last run" "Search completed" run.err
}

# One search stopped and continued in one state file: killed from its first run on (before its
# first save too), on one thread.
kill_runs "one state file" chain.qrd chain.txt 500 "${SPACE[*]}" ""
blocks chain.txt > chain.blocks
# The same on two threads: a fresh threaded run saves before its first object too, so a kill
# before its first periodic save (one every 300,000 of its 650,000 calculations) doubles nothing.
kill_runs "one state file, 2 threads" chain2.qrd chain2.txt 300000 "${SPACE[*]}" "--threads 2"
blocks chain2.txt > chain2.blocks

# Pieces, each killed and rerun; the pieces run on one thread or two, by turns.
mkdir pieces
"$cli" "${PIECES_SPACE[@]}" --all --progress -o whole17.txt --collect whole17.col.rle 2> whole17.err
expect_status "whole run, 17 x 17" 0 $?
blocks whole17.txt > whole17.blocks
"$cli" "${PIECES_SPACE[@]}" --split 6 --split-prefix pieces/p -o pieces/split.txt --progress \
    --collect pieces/split.col.rle 2> split.err
expect_status "split" 0 $?
[ -e pieces/p-0006.qrd ] || fail "split: not 6 pieces: $(cat split.err)"
n=0
for piece in pieces/p-*.qrd; do
    [ -e "$piece" ] || continue
    n=$((n + 1))
    kill_runs "piece $piece" "$piece" "${piece%.qrd}.out" 5000 "" "--threads $((1 + n % 2))"
done
cat pieces/split.txt pieces/p-*.out > merged.txt
blocks merged.txt > merged.blocks

for run in chain chain2 merged; do
    expected=whole.blocks
    [ $run = merged ] && expected=whole17.blocks
    # Objects missing from the run, and objects more often in it than in the whole run.
    lost=$(comm -23 "$expected" $run.blocks | wc -l)
    doubled=$(comm -13 "$expected" $run.blocks | wc -l)
    cmp -s "$expected" $run.blocks ||
        fail "$run: $(wc -l < $run.blocks) objects, not the whole run's $(wc -l < "$expected"): $lost lost, $doubled doubled"
    echo "$run: $(wc -l < $run.blocks) objects, $lost lost, $doubled doubled"
done
# The collections: on one thread the chain's is the whole run's byte for byte (each object in the
# order the search finds it); on two threads and in pieces, the same objects.
cmp -s whole.col.rle chain.col.rle || fail "one state file: --collect differs from the whole run's"
collection_matches "one state file" whole.col.rle chain.col.rle
collection_matches "one state file, 2 threads" whole.col.rle chain2.col.rle
collection_matches "pieces" whole17.col.rle pieces/split.col.rle pieces/p-*.col.rle
"$check" 0 0 3 merged.txt > /dev/null || fail "merged objects: object_check refused one"
ls pieces/*.lock pieces/*.qrd.?????? chain.qrd.lock chain2.qrd.lock 2> /dev/null | grep -q . &&
    fail "locks or temporaries left behind: $(ls pieces/*.lock pieces/*.qrd.?????? 2> /dev/null)"
echo "kills: $kills_tried, runs: $reruns"

# --status and --merge of the pieces (by the list the split wrote, and by glob): all finished,
# and the merge holds each distinct object of the whole run once, as --unique counts them.
"$cli" --status pieces/p.pieces > status.txt 2> status.err
expect_status "--status" 0 $?
expect_text "--status" "Total: 6 pieces: 6 finished, 0 running, 0 stopped, 0 fresh; 1680 objects" status.txt
# The calculations of every run of each piece up to its last save: a piece killed and run again
# counts what it redid once, so with the split run's own (its list records them) they come close
# to the whole search's (the work the threads pass between them aside).
expect_text "--status: calculations" " calculations, output " status.txt
calculations_of() { sed -n "s/^Total: \(.*; \)\?\([0-9]*\) calculations.*/\2/p" "$1" | tail -1; }
whole_calculations=$(calculations_of whole17.err)
expect_text "--status: the split's calculations" "the split run's $(calculations_of split.err) among them" status.txt
counted=$(calculations_of status.txt)
[ $((counted * 100)) -ge $((whole_calculations * 95)) ] &&
    [ $((counted * 100)) -le $((whole_calculations * 105)) ] ||
    fail "--status: $counted calculations in the pieces and the split, the whole run made $whole_calculations"
"$cli" --status --json pieces/p-*.qrd > status.json
expect_status "--status --json" 0 $?
expect_text "--status --json" '"all_finished":true' status.json
"$cli" --status --json pieces/p.pieces > status.json
expect_text "--status --json of the list" "\"calculations\":$counted,\"split_calculations\":$(calculations_of split.err)}" status.json
"$cli" "${PIECES_SPACE[@]}" --all --unique -o unique17.rle 2> unique17.err
expect_text "whole run --unique" "1680 objects, 560 distinct" unique17.err
"$cli" --merge merged.rle pieces/p.pieces 2> merge.err
expect_status "--merge" 0 $?
expect_text "--merge" "1680 objects, 560 distinct" merge.err
cmp -s <(grep '^#N' merged.rle | sort) <(grep '^#N' unique17.rle | sort) ||
    fail "--merge: not the distinct objects of the whole run"
"$cli" --merge merged.txt pieces/split.txt.none pieces/p-*.qrd 2> merge.err
expect_status "--merge of a missing file" 1 $?

# A split that ends the whole search while splitting lists no piece: run again, it writes its
# objects once all the same, and --status and --merge take its list.
mkdir ended
for run in first again; do
    "$cli" --rows 5 --cols 5 --period 4 --dx 1 --dy 1 --all --split 4 --split-prefix ended/p \
        -o ended/split.rle 2> split.err
    expect_status "a split that ends the search ($run)" 0 $?
    expect_text "a split that ends the search ($run)" "No pieces written" split.err
    [ "$(grep -c '^x' ended/split.rle)" -eq 20 ] ||
        fail "a split that ends the search ($run): $(grep -c '^x' ended/split.rle) objects in its output, not 20"
done
"$cli" --status ended/p.pieces > status.txt
expect_status "--status of a list of no piece" 0 $?
expect_text "--status of a list of no piece" "0 pieces: 0 finished, 0 running, 0 stopped, 0 fresh; 20 objects" status.txt
"$cli" --merge ended.rle ended/p.pieces 2> merge.err
expect_status "--merge of a list of no piece" 0 $?
expect_text "--merge of a list of no piece" "20 objects, 1 distinct" merge.err

# Outputs written with --all-generations, in each format: an object is counted once (its
# generation 0), not once per generation, by --status and --merge.
"$cli" "${SPACE[@]}" --all --unique -o unique15.rle 2> unique15.err
expect_text "whole run --unique, 15 x 15" "165 objects, 55 distinct" unique15.err
for ext in txt rle cells jsonl; do
    "$cli" "${SPACE[@]}" --all --all-generations --dump gens-$ext.qrd -o gens.$ext > /dev/null 2>&1
    expect_text "--status, --all-generations .$ext" "165 objects" <("$cli" --status gens-$ext.qrd)
    "$cli" --merge gens-$ext.rle gens-$ext.qrd 2> merge.err
    expect_text "--merge, --all-generations .$ext" "165 objects, 55 distinct" merge.err
    cmp -s <(grep '^#N' gens-$ext.rle | sort) <(grep '^#N' unique15.rle | sort) ||
        fail "--merge, --all-generations .$ext: not the distinct objects of the whole run"
done

# Rounds with hand-ons, every other run killed at random (during a search, a save, a hand-on's
# split or its mark; the others end at their time limit, so that the rounds get on however slow
# the machine): every piece the list leads to is run until --status says all are finished.
mkdir rounds
"$cli" "${PIECES_SPACE[@]}" --split 3 --split-prefix rounds/p -o rounds/split.txt \
    --collect rounds/split.col.rle 2> split.err
round_kills=0 round_runs=0
# As many rounds as the machine needs (each run makes 0.1 s of progress or hands on its rest);
# ctest's timeout stands guard over a run that makes none; any status but "unfinished" (3) ends
# the rounds, and the check below says what it was.
while :; do
    "$cli" --status --pieces rounds/p.pieces > todo.txt 2> /dev/null
    [ $? -eq 3 ] || break
    while read -r piece; do
        "$cli" --load "$piece" --all --dump "$piece" -o "${piece%.qrd}.out" --time-limit 0.1 \
            --split-rest 2 --collect "${piece%.qrd}.col.rle" > /dev/null 2> run.err &
        pid=$!
        if [ $((round_runs % 2)) -eq 0 ]; then
            sleep "0.$((RANDOM % 2))$((RANDOM % 10))"
            kill -9 $pid 2> /dev/null && round_kills=$((round_kills + 1))
        fi
        wait $pid 2> /dev/null
        status=$?
        round_runs=$((round_runs + 1))
        [ $status -eq 0 ] || [ $status -eq 137 ] || fail "rounds: $piece ended with $status: $(cat run.err)"
    done < todo.txt
done
"$cli" --status rounds/p.pieces > status.txt
expect_status "rounds: all finished" 0 $?
"$cli" --merge rounds.txt rounds/p.pieces 2> merge.err
expect_text "rounds: --merge" "1680 objects, 560 distinct" merge.err
# Each piece's collection, the hand-ons' objects in the piece that handed on.
collection_matches "rounds" whole17.col.rle rounds/*.col.rle
# One thread a piece: the calculations of the split, of every piece's runs and of every hand-on's
# split are exactly the whole run's, however often a run was killed and its work done again.
rounds_calculations=$(calculations_of status.txt)
[ "$rounds_calculations" = "$whole_calculations" ] ||
    fail "rounds: --status counts $rounds_calculations calculations, the whole run made $whole_calculations"
echo "rounds: $rounds_calculations calculations, the whole run's $whole_calculations"
echo "rounds: $round_kills kills in $round_runs runs, $(ls rounds/*-r-*.qrd 2> /dev/null | wc -l) pieces handed on to"

# A split that fails after writing its own objects (a piece it cannot write; a kill at any
# moment) leaves its list unfinished, which --status refuses; the same split run again cuts its
# output back to where the failed one began, so each of its objects is written once, and writes
# the pieces a split that never failed writes.
SPLIT=("${PIECES_SPACE[@]}" --split 6 --threads 2)
mkdir clean failing
"$cli" "${SPLIT[@]}" --split-prefix clean/p -o clean/split.txt --collect clean/split.rle 2> split.err
expect_status "clean split" 0 $?
# Files may grow to 64 KiB: the split's objects (11 KB) fit, its pieces (120 KB each) do not, as
# on a full disk (made without root's mounts).
(
    trap '' XFSZ
    ulimit -f 64
    exec "$cli" "${SPLIT[@]}" --split-prefix failing/p -o failing/split.txt
) > /dev/null 2> e.err
expect_status "split that cannot write its pieces" 1 $?
expect_text "split that cannot write its pieces" "Error writing" e.err
[ -s failing/split.txt ] || fail "split that cannot write its pieces: no object written before"
"$cli" --status failing/p.pieces > /dev/null 2> e.err
expect_status "--status of a split that failed" 1 $?
expect_text "--status of a split that failed" "a split that has not finished" e.err
# Then killed at random moments (splitting, writing an object, a piece or the list) and run
# again until a run ends; each split that ended is compared with the clean one and begun anew,
# until `kills` kills have landed.
split_kills=0 split_runs=1 split_lost=0 split_doubled=0 splits_ended=0
# split_ended: compares the split in failing/ with the clean one.
split_ended() {
    splits_ended=$((splits_ended + 1))
    blocks clean/split.txt > split.clean.blocks
    blocks failing/split.txt > split.failing.blocks
    split_lost=$((split_lost + $(comm -23 split.clean.blocks split.failing.blocks | wc -l)))
    split_doubled=$((split_doubled + $(comm -13 split.clean.blocks split.failing.blocks | wc -l)))
    # Its collection, written before the list that ends it.
    cmp -s <(labels clean/split.rle) <(labels failing/split.rle) ||
        fail "a split run again: --collect holds $(labels failing/split.rle | wc -l) objects, the clean split's $(labels clean/split.rle | wc -l)"
    for piece in clean/p-*.qrd; do
        cmp -s "$piece" "failing/${piece#clean/}" || fail "a split run again: ${piece#clean/} differs"
    done
    ls failing/*.qrd.?????? failing/*.pieces.?????? failing/*.qrd.lock 2> /dev/null | grep -q . &&
        fail "a split run again: temporaries or locks left behind: $(ls failing)"
    "$cli" --status failing/p.pieces > /dev/null 2> e.err
    expect_status "--status after the split was run again" 3 $?
}
for k in $(seq 1 $((kills * 4))); do
    "$cli" "${SPLIT[@]}" --split-prefix failing/p -o failing/split.txt --collect failing/split.rle \
        > /dev/null 2> run.err &
    pid=$!
    sleep "0.$((RANDOM % 4))$((RANDOM % 10))"
    kill -9 $pid 2> /dev/null && split_kills=$((split_kills + 1))
    wait $pid 2> /dev/null
    status=$?
    split_runs=$((split_runs + 1))
    ended=false
    [ $status -eq 0 ] && ended=true
    # Killed after its list was renamed into place: the split had ended, and its pieces are there.
    [ $status -eq 1 ] && [ "$(sed -n 2p failing/p.pieces)" != splitting ] &&
        grep -q "exist already" run.err && ended=true
    if $ended; then
        split_ended
        [ $split_kills -ge "$kills" ] && break
        rm -rf failing && mkdir failing
    elif [ $status -ne 137 ]; then
        fail "killed splits: run $k ended with $status: $(head -c 300 run.err)"
        break
    fi
done
if ! $ended; then
    "$cli" "${SPLIT[@]}" --split-prefix failing/p -o failing/split.txt --collect failing/split.rle \
        > /dev/null 2> run.err
    expect_status "the split run again" 0 $?
    split_runs=$((split_runs + 1))
    split_ended
fi
[ $split_lost -eq 0 ] && [ $split_doubled -eq 0 ] ||
    fail "splits run again: $split_lost objects lost, $split_doubled doubled"
echo "splits: $split_kills kills in $split_runs runs, $splits_ended splits ended, $split_lost lost, $split_doubled doubled"

# A split of the prefix again over a finished one (--force): the earlier split's objects are cut
# from the output (what was there before it stays) and found again, so each is in it once, also
# when that split is killed at random and run again; an output that nothing proves is still as
# the earlier split left it is refused, the list, pieces and output as they were.
mkdir again
printf 'kept\n.\n.\n' > again/split.txt
"$cli" "${SPLIT[@]}" --split-prefix again/p -o again/split.txt > /dev/null 2> run.err
expect_status "split before --force" 0 $?
{ echo kept; blocks clean/split.txt; } | sort > again.expected
force_kills=0 force_runs=0 force_lost=0 force_doubled=0
for k in $(seq 1 $((kills / 2))); do
    "$cli" "${SPLIT[@]}" --split-prefix again/p -o again/split.txt --force > /dev/null 2> run.err &
    pid=$!
    sleep "0.$((RANDOM % 4))$((RANDOM % 10))"
    kill -9 $pid 2> /dev/null && force_kills=$((force_kills + 1))
    wait $pid 2> /dev/null
    "$cli" "${SPLIT[@]}" --split-prefix again/p -o again/split.txt --force > /dev/null 2> run.err
    expect_status "--force split, round $k" 0 $?
    force_runs=$((force_runs + 2))
    blocks again/split.txt > again.blocks
    force_lost=$((force_lost + $(comm -23 again.expected again.blocks | wc -l)))
    force_doubled=$((force_doubled + $(comm -13 again.expected again.blocks | wc -l)))
    for piece in clean/p-*.qrd; do
        cmp -s "$piece" "again/${piece#clean/}" || fail "--force split: ${piece#clean/} differs"
    done
done
[ $force_lost -eq 0 ] && [ $force_doubled -eq 0 ] ||
    fail "--force splits: $force_lost objects lost, $force_doubled doubled"
echo "--force splits: $force_kills kills in $force_runs runs, $force_lost lost, $force_doubled doubled"
cp again/split.txt again.out && cp again/p.pieces again.list
printf 'x\n' >> again/split.txt && cp again/split.txt again.appended
"$cli" "${SPLIT[@]}" --split-prefix again/p -o again/split.txt --force > /dev/null 2> e.err
expect_status "--force split over an output appended to" 1 $?
expect_text "--force split over an output appended to" "cannot be cut back" e.err
cmp -s again/split.txt again.appended && cmp -s again/p.pieces again.list ||
    fail "--force split over an output appended to: the output or list was changed"
cp again.out again/split.txt
grep -v '^split-began \|^split-ended ' again.list > again/p.pieces # an earlier version's list
"$cli" "${SPLIT[@]}" --split-prefix again/p -o again/split.txt --force > /dev/null 2> e.err
expect_status "--force split over an earlier version's list" 1 $?
expect_text "--force split over an earlier version's list" "does not record where they begin" e.err
cmp -s again/split.txt again.out || fail "--force split over an earlier version's list: output changed"

# The ship search commits its output with its state too: one search (the 27 c/4 ships 13 wide
# with odd symmetry, about a second) killed at random moments on one thread or two, by turns
# (saves every 300,000 partial ships extended, a tenth of the search, so that kills land in
# saves, in ship writes and between them), then run to its end: each ship once, none torn, the
# tails written after a save cut.
ships_code() { grep '^#C apgcode: ' "$@" | sort; }
SHIPS=(ships --speed c/4 --width 13 --symmetry odd --all)
"$cli" "${SHIPS[@]}" -o ships-whole.rle 2> /dev/null
expect_status "ships: whole run" 0 $?
[ "$(ships_code ships-whole.rle | wc -l)" -eq 27 ] || fail "ships: the whole run wrote $(ships_code ships-whole.rle | wc -l) ships, not 27"
ship_kills=0 ship_runs=0 ship_cuts=0
for k in $(seq 1 "$kills"); do
    if [ -e ships.qrs ]; then args=(ships --load ships.qrs); else args=("${SHIPS[@]}"); fi
    "$cli" "${args[@]}" --dump ships.qrs --dump-interval 300000 -o ships.rle --threads $((1 + k % 2)) \
        > /dev/null 2> run.err &
    pid=$!
    # Loading a state of millions of partial ships takes a good part of the first 0.2 s.
    sleep "0.$((2 + RANDOM % 8))$((RANDOM % 10))"
    kill -9 $pid 2> /dev/null && ship_kills=$((ship_kills + 1))
    wait $pid 2> /dev/null
    status=$?
    ship_runs=$((ship_runs + 1))
    grep -q "written after the last save" run.err && ship_cuts=$((ship_cuts + 1))
    [ $status -eq 0 ] || [ $status -eq 137 ] || fail "ships: run $k ended with $status: $(head -c 300 run.err)"
done
"$cli" ships --load ships.qrs --dump ships.qrs -o ships.rle 2> run.err
expect_status "ships: last run" 0 $?
ship_runs=$((ship_runs + 1))
grep -q "written after the last save" run.err && ship_cuts=$((ship_cuts + 1))
expect_text "ships: last run" "Search completed: 27 ships" run.err
lost=$(comm -23 <(ships_code ships-whole.rle) <(ships_code ships.rle) | wc -l)
doubled=$(comm -13 <(ships_code ships-whole.rle) <(ships_code ships.rle) | wc -l)
[ "$lost" -eq 0 ] && [ "$doubled" -eq 0 ] || fail "ships: $lost ships lost, $doubled doubled"
"$check" 0 -1 4 ships.rle > /dev/null || fail "ships: object_check refused a ship of the output"
[ "$(grep -c '^x = ' ships.rle)" -eq 27 ] || fail "ships: $(grep -c '^x = ' ships.rle) blocks in the output, not 27"
ls ships.qrs.lock ships.qrs.?????? 2> /dev/null | grep -q . && fail "ships: a lock or temporary left behind"
echo "ships: $ship_kills kills in $ship_runs runs, $ship_cuts tails cut, $lost lost, $doubled doubled"
# One run per ship state: a second run while one holds the lock is refused with 75, changing
# nothing (a search with no end in sight: the c/4 ships 20 wide, in at most 64 MiB).
"$cli" ships --speed c/4 --width 20 --memory 64 --dump ships-held.qrs --save-every 0.05s \
    -o ships-held.rle > /dev/null 2>&1 &
pid=$!
wait_for_file ships-held.qrs || fail "ships: no state saved while the run went on"
"$cli" ships --load ships-held.qrs --dump ships-held.qrs -o ships-held.rle > /dev/null 2> e.err
expect_status "ships: a second run of a held state" 75 $?
expect_text "ships: a second run of a held state" "is being run by" e.err
kill -9 $pid 2> /dev/null
wait $pid 2> /dev/null
# A tail that no run of the state journaled (a run that saves no state) is refused, kept.
"$cli" "${SHIPS[@]}" --max-objects 1 -o ships.rle > /dev/null 2>&1
cp ships.rle ships.appended
"$cli" ships --load ships.qrs --dump ships.qrs -o ships.rle > /dev/null 2> e.err
expect_status "ships: a tail not the search's own" 1 $?
cmp -s ships.rle ships.appended || fail "ships: a tail not the search's own was changed"

# --- Refusals ---

# lock_of HOST PID: a lock of s.qrd held by that process of that host, started now
lock_of() {
    printf 'quorvex-lock 1\nhost %s\nboot %s\npid %s 1\nstarted %s\nsaved 1\nstale 600\n' \
        "$1" "$(cat /proc/sys/kernel/random/boot_id)" "$2" "$(date +%s)" > s.qrd.lock
}

# A state whose output holds objects committed at its last save, and the output.
fresh() {
    rm -f s.qrd s.qrd.lock s.txt
    "$cli" "${SPACE[@]}" --max-objects 40 --dump s.qrd -o s.txt > /dev/null 2>&1
    cp s.txt s.committed
}

# Cut shorter than the state records: refused, nothing changed.
fresh
truncate -s -10 s.txt && cp s.txt s.before
"$cli" --load s.qrd --all --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "output cut shorter" 1 $?
expect_text "output cut shorter" "shorter than the" e.err
cmp -s s.txt s.before || fail "output cut shorter: the output was changed"

# The committed part changed: refused.
fresh
printf 'X' | dd of=s.txt bs=1 seek=3 conv=notrunc 2> /dev/null && cp s.txt s.before
"$cli" --load s.qrd --all --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "committed part changed" 1 $?
expect_text "committed part changed" "were changed since the save" e.err
cmp -s s.txt s.before || fail "committed part changed: the output was changed"

# A tail that nothing proves is this search's (no journal of it in a lock): refused, kept.
fresh
printf 'someone else\n' >> s.txt && cp s.txt s.before
"$cli" --load s.qrd --all --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "foreign tail" 1 $?
expect_text "foreign tail" "nothing proves that this search wrote them" e.err
cmp -s s.txt s.before || fail "foreign tail: the output was changed"

# The run's own tail (its journal in the lock it left) is cut, once, and the rest found again.
fresh
"$cli" --load s.qrd --all --dump s.qrd --dump-interval 100000000 -o s.txt > /dev/null 2>&1 &
pid=$!
# Until the run has appended past the committed part (or has ended), however long that takes.
while kill -0 $pid 2> /dev/null; do
    [ "$(stat -c %s s.txt)" -gt "$(stat -c %s s.committed)" ] && break
    sleep 0.01
done
{ kill -9 $pid; wait $pid; } 2> /dev/null
"$cli" --load s.qrd --all --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "own tail" 0 $?
expect_text "own tail" "written after the last save" e.err
blocks s.txt > s.blocks
cmp -s whole.blocks s.blocks || fail "own tail: $(wc -l < s.blocks) objects, not the whole run's"

# Old states (no output records) load with a note, and a save's temporary left by a kill goes.
fresh
grep -v '^W ' s.qrd > old.qrd && reseal old.qrd
# A user's copy, named like a temporary but older than the killed run, stays; the killed save's
# temporary goes.
cp old.qrd old.qrd.backup && touch -d '1 hour ago' old.qrd.backup
lock_of "$(hostname)" 999999999 # a dead run of this host, started now
printf 'V 103\nP 1 2' > old.qrd.AbC123
mv s.qrd.lock old.qrd.lock
"$cli" --load old.qrd --all --dump old.qrd -o s.txt > /dev/null 2> e.err
expect_status "old state" 0 $?
expect_text "old state" "does not record s.txt" e.err
expect_text "old state" "removed 1 temporary file" e.err
[ -e old.qrd.AbC123 ] && fail "old state: the temporary was left"
[ -e old.qrd.backup ] || fail "old state: a file named like a temporary was removed"
# A state saved without --collect carries no collection: a run continued from it with --collect
# says its collection holds only what it finds from there on (40 of 165 were found before).
fresh
"$cli" --load s.qrd --all --dump s.qrd -o s.txt --collect late.rle > /dev/null 2> e.err
expect_status "no collection carried" 0 $?
expect_text "no collection carried" "carries no collection" e.err
[ "$(labels late.rle | wc -l)" -eq 125 ] || fail "no collection carried: $(labels late.rle | wc -l) objects collected, not 125"
# Objects to standard output (not committed): the state still carries the collection, and says
# it was run (stopped, not fresh).
rm -f solo.qrd
"$cli" "${SPACE[@]}" --max-objects 40 --dump solo.qrd --collect solo.rle > /dev/null 2>&1
expect_text "collection alone: --status" "solo.qrd  stopped" <("$cli" --status solo.qrd)
"$cli" --load solo.qrd --all --dump solo.qrd --collect solo.rle > /dev/null 2>&1
expect_status "collection alone" 0 $?
cmp -s solo.rle whole.col.rle || fail "collection alone: not the whole run's collection"

# A lock held by a live run: the second run is refused at once with status 75, and changes
# nothing; the first goes on.
fresh
# The first saves by wall time (a search this large has no end in sight): its state appears while
# it runs.
"$cli" --rows 30 --cols 30 --period 3 --all --dump live.qrd --save-every 0.2s -o live.txt \
    > /dev/null 2> live.err &
pid=$!
wait_for_file live.qrd.lock || fail "live lock: no lock appeared"
wait_for_file live.qrd || fail "--save-every: no state saved while the run went on"
kill -0 $pid 2> /dev/null || fail "--save-every: the run ended: $(cat live.err)"
grep -q '^W [0-9]* [0-9a-f]* live.txt$' live.qrd || fail "--save-every: the state does not record live.txt"
cp live.qrd.lock lock.before
"$cli" --rows 30 --cols 30 --period 3 --all --dump live.qrd -o live.txt > /dev/null 2> e.err
expect_status "live lock" 75 $?
expect_text "live lock" "is being run by host" e.err
kill -0 $pid 2> /dev/null || fail "live lock: the first run stopped"
kill -TERM $pid
wait $pid
expect_status "live lock: first run" 143 $?
[ -e live.qrd.lock ] && fail "live lock: the lock was left after the run"

# Stale locks: a dead process of this host, and another host silent past the lock's limit, are
# taken over with a note; another host that touched its lock lately holds it.

fresh
sh -c 'exit 0' & dead=$!
wait $dead
lock_of "$(hostname)" $dead
"$cli" --load s.qrd --max-objects 1 --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "dead holder" 0 $?
expect_text "dead holder" "took over the lock" e.err
lock_of elsewhere 4242
"$cli" --load s.qrd --max-objects 1 --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "other host, alive" 75 $?
touch -d '1 hour ago' s.qrd.lock
"$cli" --load s.qrd --max-objects 1 --dump s.qrd -o s.txt > /dev/null 2> e.err
expect_status "other host, stale" 0 $?
expect_text "other host, stale" "took over the lock" e.err
# A split while another split of the prefix runs (its list's lock held, here from another host):
# refused with 75, writing nothing.
mkdir held
lock_of elsewhere 4242 && mv s.qrd.lock held/p.pieces.lock
"$cli" "${SPLIT[@]}" --split-prefix held/p -o held/split.txt > /dev/null 2> e.err
expect_status "split held by another run" 75 $?
expect_text "split held by another run" "is being written by a split" e.err
[ -s held/split.txt ] || ls held | grep -qvx -e p.pieces.lock -e split.txt &&
    fail "split held by another run: wrote $(ls held)"
# A split over the pieces of one that finished is refused (without --force) and leaves its list
# and its output as they were.
cp clean/p.pieces list.before && cp clean/split.txt split.before
"$cli" "${SPLIT[@]}" --split-prefix clean/p -o clean/split.txt > /dev/null 2> e.err
expect_status "split over finished pieces" 1 $?
expect_text "split over finished pieces" "exist already" e.err
cmp -s clean/p.pieces list.before && cmp -s clean/split.txt split.before ||
    fail "split over finished pieces: the list or the output changed"

# --status and --merge refuse what is not a whole state of the one search, and a merge of an
# unfinished piece (unless --partial), writing nothing.
fresh
printf 'no state\n' > junk.qrd
sed '2s/^P \([0-9]*\)/P 9\1/' s.qrd > damaged.qrd
while IFS='|' read -r name status text args; do
    read -r -a files <<< "$args"
    rm -f refused.rle
    "$cli" --status "${files[@]}" > /dev/null 2> e.err
    expect_status "--status, $name" "$status" $?
    [ -n "$text" ] && expect_text "--status, $name" "$text" e.err
    "$cli" --merge refused.rle "${files[@]}" 2> e.err
    expect_status "--merge, $name" "$status" $?
    [ -n "$text" ] && expect_text "--merge, $name" "$text" e.err
    [ -e refused.rle ] && fail "--merge, $name: wrote an output"
done << 'CASES'
not a state|1|not a state file|junk.qrd
damaged|1|damaged: the checksum|damaged.qrd
two searches|1|a piece of another search|pieces/p-0001.qrd s.qrd
unfinished|3||s.qrd
CASES
"$cli" --merge partial.txt --partial s.qrd 2> e.err
expect_status "--merge --partial" 0 $?
expect_text "--merge --partial" "40 objects" e.err

[ "$failures" -eq 0 ] || { echo "exactly-once: $failures failed"; exit 1; }
echo "exactly-once: all passed"
