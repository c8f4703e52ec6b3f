#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the pieces of a split under GNU parallel until every one is finished, then merges them.
#   parallel-pieces.sh LIST OUT [PARALLEL OPTIONS...]
# LIST is the PREFIX.pieces file the split wrote; OUT the merged output (its extension gives the
# format). The options go to parallel: -j 8 here, or --sshlogin 8/host1,8/host2 for other
# machines with the pieces under the same path (a shared folder). A failed run (a worker killed,
# exit 75 while another run still holds its piece) is tried again by --retries, and each round
# runs the pieces --status --pieces names as unfinished (following those handed on), continuing
# from its joblog (--resume-failed), so the script can itself be run again at any time. On this
# machine (no --sshlogin), a round is a queue (pieces-queue.sh): the pieces a run hands on join
# it at once, and a next round runs only what failed every try; the runs' own output goes to
# standard error.
# QUORVEX_CLI names the program (default: quorvex-cli on the PATH, the same on every machine);
# QUORVEX_SSH the ssh command for other machines (default: ssh with keep-alive, so that a dead
# link ends the job, which --retries runs again, rather than hanging it).
set -u
. "$(dirname "$0")/pieces-queue.sh"
list=$1 out=$2
shift 2
cli=${QUORVEX_CLI:-quorvex-cli}
ssh=${QUORVEX_SSH:-ssh -o ServerAliveInterval=15 -o ServerAliveCountMax=4 -o BatchMode=yes}
# QUORVEX_ROUND="--time-limit 600 --split-rest 8" time-boxes every run: a piece that is not
# done when its time is up hands what it has left on to new pieces. On this machine the queue
# also asks the longest run to hand on at once (SIGUSR1) when a worker has nothing left to start
# and that run has run for QUORVEX_HAND_ON_AFTER seconds (default 1; 0: never).
read -r -a round_args <<< "${QUORVEX_ROUND:-}"
ask_after=0
[[ " ${round_args[*]} " == *" --split-rest "* ]] && ask_after=${QUORVEX_HAND_ON_AFTER:-1}
# The program and the round's arguments quoted for the shell parallel runs the job in (a path
# with a space stays one word); {} and {.} are parallel's own, which it quotes itself.
printf -v run '%q ' "$cli"
run+="--load {} --all --dump {} --output {.}.out"
for arg in "${round_args[@]}"; do printf -v run '%s %q' "$run" "$arg"; done
# The queue's jobs say when they start (with their shell, whose child the run is) and end.
queued="echo quorvex-started {#} \$\$; $run >&2; s=\$?; echo quorvex-ended {#} \$s; exit \$s"
local_only=1
for arg in "$@"; do
    case $arg in -S* | --sshlogin* | --slf) local_only=0 ;; esac
done
for round in $(seq 1 "${QUORVEX_ROUNDS:-20}"); do
    # 0: every piece is finished; 3: these are left; anything else (a piece that cannot be
    # read, a list of another search) is no list of pieces to run: say so and stop.
    "$cli" --status --pieces "$list" > "$list.todo"
    status=$?
    [ "$status" -eq 0 ] && break
    [ "$status" -eq 3 ] || { echo "$0: --status --pieces $list failed ($status)" >&2; exit "$status"; }
    # The joblog belongs to this round's pieces: a restarted script resumes the same round, and
    # a piece that ended well is not run again while one that failed is.
    joblog=$(round_joblog "$list" "$list.todo")
    if [ "$local_only" = 1 ]; then
        queue_round "$cli" "$list.todo" "$joblog" "$ask_after" \
            parallel -u --retries 3 --joblog "$joblog" --resume-failed "$@" "$queued"
    else
        # Over ssh a job's end line may never come (a cut link), and its shell is not here to
        # be watched: rounds, each run to its end by parallel.
        parallel --retries 3 --joblog "$joblog" --resume-failed --ssh "$ssh" "$@" \
            "$cli" --load {} --all --dump {} --output {.}.out "${round_args[@]}" :::: "$list.todo"
    fi
done
rm -f "$list.todo"
"$cli" --status "$list" || exit $?
"$cli" --merge "$out" "$list"
