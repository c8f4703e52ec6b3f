#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's recipes (scripts/recipes) as they are: GNU parallel here and with ssh's
# copying (on this machine, ":" as the login), and a Slurm array's tasks one after another as
# Slurm would start them. Every first run of a piece is killed with SIGKILL part way; the rounds
# and retries of the recipe must still end with each distinct object of the whole run once.
#   recipes_tests.sh CLI WORK_DIR
set -u
cli=$(realpath "$1") work=$2
recipes=$(realpath "$(dirname "$0")/../../scripts/recipes")
. "$(dirname "$0")/checks.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
SPACE=(--rows 17 --cols 17 --period 3 --symmetry eight-fold)

"$cli" "${SPACE[@]}" --all --unique -o unique.rle 2> unique.err
expect_text "whole run" "1680 objects, 560 distinct" unique.err

# A quorvex-cli whose first run of each piece is killed after a random moment.
cat > flaky-cli <<FLAKY
#!/usr/bin/env bash
case " \$* " in
*" --load "*" --all "*)
    piece=\$2
    if [ ! -e "\$piece.killed-once" ]; then
        : > "\$piece.killed-once"
        "$cli" "\$@" & pid=\$!
        sleep 0.\$((RANDOM % 3))\$((RANDOM % 10))
        kill -9 \$pid 2> /dev/null
        wait \$pid
        exit \$?
    fi ;;
esac
exec "$cli" "\$@"
FLAKY
chmod +x flaky-cli
export QUORVEX_CLI=$PWD/flaky-cli

# split NAME: the pieces of the search in NAME/, and their list NAME/p.pieces
split() {
    mkdir "$1"
    "$cli" "${SPACE[@]}" --split 6 --split-prefix "$1/p" -o "$1/split.rle" 2> "$1.err"
    expect_status "$1: split" 0 $?
}
# merged NAME STATUS [unkilled]: the recipe ended with STATUS and merged the whole run's
# distinct objects (and, but for unkilled, the flaky program killed a run)
merged() {
    expect_status "$1" 0 "$2"
    expect_text "$1" "1680 objects, 560 distinct" "$1.out"
    cmp -s <(grep '^#N' "$1.rle" | sort) <(grep '^#N' unique.rle | sort) ||
        fail "$1: not the whole run's distinct objects"
    [ $# -gt 2 ] || ls "$1"/*.qrd.killed-once > /dev/null 2>&1 || fail "$1: no run was killed"
}

if command -v parallel > /dev/null; then
    split local
    "$recipes/parallel-pieces.sh" local/p.pieces local.rle -j 3 > /dev/null 2> local.out
    merged local $?
    split ssh
    # On this machine nothing is copied: the jobs work where the pieces are, not in folders of
    # their own (netns_tests.sh runs the recipe on other hosts).
    "$recipes/parallel-pieces-ssh.sh" ssh/p.pieces ssh.rle --sshlogin 3/: --workdir . \
        > /dev/null 2> ssh.out
    merged ssh $?
    # Rounds cannot copy back the pieces a hand-on writes over there: refused before any run.
    split ssh-rounds
    QUORVEX_ROUND="--time-limit 600 --split-rest 3" "$recipes/parallel-pieces-ssh.sh" \
        ssh-rounds/p.pieces ssh-rounds.rle --sshlogin 3/: --workdir . > /dev/null 2> ssh-rounds.out
    expect_status "ssh with --split-rest: refused" 2 $?
    expect_text "ssh with --split-rest" "shared folder" ssh-rounds.out
    expect_status "ssh with --split-rest: no piece run" 0 "$(ls ssh-rounds/*.out 2> /dev/null | wc -l)"
    # Rounds of time-boxed pieces: a piece not done in its time hands what it has left on to
    # three new pieces, which the next round runs, until --status says all are finished.
    split rounds
    QUORVEX_ROUND="--time-limit 0.3 --split-rest 3" QUORVEX_ROUNDS=60 \
        "$recipes/parallel-pieces.sh" rounds/p.pieces rounds.rle -j 3 > /dev/null 2> rounds.out
    merged rounds $?
    ls rounds/p-*-r-*.qrd > /dev/null 2>&1 || fail "rounds: no piece was handed on"
    expect_text "rounds: --status" "handed on" <("$cli" --status rounds/p.pieces)
    # SIGUSR1 makes a run with --split-rest hand on at once, long before its time is up (the
    # whole 19 x 19 search runs for most of a minute).
    mkdir asked
    "$cli" --rows 19 --cols 19 --period 3 --symmetry eight-fold --all --dump asked/s.qrd \
        -o asked/s.rle --max-calculations 1 > /dev/null 2> asked.err
    "$cli" --load asked/s.qrd --all --dump asked/s.qrd --output asked/s.rle --time-limit 600 \
        --split-rest 3 > /dev/null 2>> asked.err &
    pid=$!
    wait_for_file asked/s.rle || fail "asked: no object written while the run went on"
    kill -USR1 $pid
    wait $pid
    expect_status "asked: hands on" 0 $?
    expect_text "asked: --status" "handed on" <("$cli" --status asked/s.qrd)
    expect_status "asked: its pieces" 3 "$(ls asked/s-r-*.qrd | wc -l)"
    # Without a fault no try fails, so one round runs everything: the pieces handed on (here
    # only when the queue asks, the time limit is far) joined the running queue (its one
    # joblog) instead of waiting for a next round.
    split queue
    QUORVEX_CLI=$cli QUORVEX_ROUND="--time-limit 600 --split-rest 3" QUORVEX_HAND_ON_AFTER=0.05 \
        "$recipes/parallel-pieces.sh" queue/p.pieces queue.rle -j 3 > /dev/null 2> queue.out
    merged queue $? unkilled
    joblogs=(queue/*.joblog)
    expect_status "queue: one round (joblogs: ${joblogs[*]})" 1 "${#joblogs[@]}"
    handed=$(ls queue/p-*-r-*.qrd 2> /dev/null | wc -l)
    [ "$handed" -gt 0 ] || fail "queue: no piece was handed on"
    expect_status "queue: every piece handed on ran in that round" "$handed" \
        "$(grep -c -- '-r-[0-9]*\.qrd' "${joblogs[0]}")"
    # The script itself killed with its parallel and every run (a lost login session), then
    # started again: it resumes from the states and the round's joblog.
    split restart
    for attempt in 1 2; do
        QUORVEX_CLI=$cli QUORVEX_ROUND="--time-limit 0.1 --split-rest 3" \
            setsid "$recipes/parallel-pieces.sh" restart/p.pieces restart.rle -j 3 \
            > /dev/null 2> restart.out &
        pid=$!
        # Once a run is under way (its piece's output is made), at a random moment.
        wait_for_file restart/p-0001.out || fail "restart: no run got under way"
        sleep 0.$((RANDOM % 4))
        kill -9 -- -$pid 2> /dev/null
        { wait $pid; } 2> /dev/null
    done
    QUORVEX_CLI=$cli QUORVEX_ROUND="--time-limit 0.1 --split-rest 3" \
        "$recipes/parallel-pieces.sh" restart/p.pieces restart.rle -j 3 > /dev/null 2> restart.out
    merged restart $? unkilled
else
    echo "skipped: the GNU parallel recipes (no parallel)"
fi

# Slurm's array, its tasks run as Slurm starts them (3 tasks over 6 pieces), round after round
# as slurm-pieces.sh submits them until --status says all are finished.
split slurm
for round in 1 2 3; do
    "$cli" --status --pieces slurm/p.pieces > slurm.todo && break
    for task in 1 2 3; do
        SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_COUNT=3 \
            bash "$recipes/slurm-pieces.sbatch" slurm.todo > /dev/null 2>> slurm.log
    done
done
"$cli" --status slurm/p.pieces > /dev/null
expect_status "slurm: all finished after the rounds" 0 $?
"$cli" --merge slurm.rle slurm/p.pieces 2> slurm.out
merged slurm $?

[ "$failures" -eq 0 ] || { echo "recipes: $failures failed"; exit 1; }
echo "recipes: all passed"
