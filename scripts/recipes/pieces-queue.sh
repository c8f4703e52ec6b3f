# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by parallel-pieces.sh: a queue of pieces that grows while GNU parallel runs it on this
# machine, so that the pieces a run hands on (--split-rest N) start as soon as a worker is free,
# not after every other piece of the round has ended; and when no piece is left to start while a
# worker is free, the longest run is asked to hand on what it has left at once (SIGUSR1), so that
# the last pieces of a search are shared out instead of run on one worker while the others wait.
#   queue_round CLI TODO JOBLOG ASK_AFTER PARALLEL [OPTIONS...] COMMAND
# runs PARALLEL ... COMMAND over the pieces of TODO and those they hand on to. COMMAND must print
# "quorvex-started {#} $$" as it starts and "quorvex-ended {#} STATUS" as it ends, as its only
# standard output (the recipe sends the run's own output to standard error), and the options
# must hold -u, so that the lines reach the queue at once: parallel writes its joblog and reaps
# its jobs only while it is not waiting for input, so the queue cannot learn from those that a
# job has ended. ASK_AFTER: seconds a run must have run before it is asked (0: never ask).
queue_round() {
    local cli=$1 todo=$2 joblog=$3 ask_after=$4 fifo ends feeder status
    shift 4
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/quorvex-queue.XXXXXX")
    mkfifo -m 600 "$fifo" || return 1
    # Read and write: opening it waits for no one, and jobs that end after the queue closed
    # (retries, run once parallel has read the end of its input) still have somewhere to write.
    exec {ends}<> "$fifo"
    rm -f "$fifo"
    "$@" :::: <(follow_pieces "$cli" "$todo" "$joblog" "$ask_after" <&"$ends") >&"$ends"
    status=$? feeder=$!
    kill "$feeder" 2> /dev/null
    exec {ends}>&-
    return "$status"
}

# follow_pieces CLI TODO JOBLOG ASK_AFTER < the jobs' lines > parallel's input
# prints the pieces of TODO, one a line; for each job that ends with status 0 it prints what
# `CLI --status --pieces PIECE` names as still to run (the pieces it handed on to, or the piece
# itself when its time ran out without a hand-on). It ends, closing parallel's input, once every
# job it printed has ended (job k is the k-th line printed, as parallel numbers its input). A
# job that failed, or whose shell is gone without a word, counts as ended too: parallel tries it
# again only once it reads more input or the end of it, and pieces handed on by such a later try
# wait for the caller's next round (--status is the truth; the queue only saves the wait). Jobs
# of an earlier try of this round that ended well (JOBLOG, which --resume-failed skips) count as
# ended at once.
follow_pieces() {
    local cli=$1 todo=$2 joblog=$3 ask_after=$4
    local -a pieces=() ended_ok=() fields=()
    local -A ended=() started=() shell_of=() since=() asked=()
    local count=0 running=0 peak=0 asking="" line tag seq word rc k oldest
    mapfile -t pieces < "$todo"
    printf '%s\n' "${pieces[@]}"
    if [ -f "$joblog" ]; then
        while IFS=$'\t' read -r -a fields; do
            seq=${fields[0]}
            [ "${fields[6]:-}" = 0 ] && [ -n "${pieces[seq - 1]+set}" ] || continue
            [ -n "${ended[$seq]+set}" ] || count=$((count + 1))
            ended[$seq]=1
            ended_ok+=("${pieces[seq - 1]}")
        done < <(tail -n +2 "$joblog")
    fi
    while :; do
        if [ "${#ended_ok[@]}" -gt 0 ]; then
            while IFS= read -r line; do
                pieces+=("$line")
                printf '%s\n' "$line"
            done < <("$cli" --status --pieces "${ended_ok[@]}" 2> /dev/null)
            ended_ok=()
        fi
        [ "$count" -lt "${#pieces[@]}" ] || break
        # Nothing left to start and a worker free: the longest run hands on (one at a time; its
        # pieces fill the free workers).
        if [ "$ask_after" != 0 ] && [ -z "$asking" ] && [ "$running" -lt "$peak" ] &&
            [ $((${#started[@]} + count)) -ge "${#pieces[@]}" ]; then
            oldest=""
            for k in "${!shell_of[@]}"; do
                [ -z "${asked[$k]+set}" ] || continue
                [ -z "$oldest" ] || [ "${since[$k]/./}" -lt "${since[$oldest]/./}" ] && oldest=$k
            done
            if [ -n "$oldest" ] && awk -v a="${since[$oldest]}" -v b="$EPOCHREALTIME" \
                -v s="$ask_after" 'BEGIN { exit !(b - a >= s) }'; then
                asked[$oldest]=1 asking=$oldest
                pkill -USR1 -P "${shell_of[$oldest]}" 2> /dev/null
            fi
        fi
        read -r -t 0.1 tag seq word
        rc=$?
        if [ "$rc" -gt 128 ]; then
            # Nothing more to read: a job whose shell is gone now never wrote its end line (it
            # was killed), and has ended as far as the queue goes.
            for k in "${!shell_of[@]}"; do
                kill -0 "${shell_of[$k]}" 2> /dev/null && continue
                unset "shell_of[$k]"
                running=$((running - 1))
                [ "$asking" != "$k" ] || asking=""
                [ -n "${ended[$k]+set}" ] || count=$((count + 1))
                ended[$k]=1
            done
            continue
        fi
        [ "$rc" -eq 0 ] || break
        [ -n "${pieces[seq - 1]+set}" ] || continue
        case $tag in
        quorvex-started)
            # A try again of a job that ended (failed) runs as the same job.
            [ -n "${ended[$seq]+set}" ] || started[$seq]=1
            shell_of[$seq]=$word since[$seq]=$EPOCHREALTIME
            running=$((running + 1))
            [ "$running" -le "$peak" ] || peak=$running
            ;;
        quorvex-ended)
            [ -z "${shell_of[$seq]+set}" ] || running=$((running - 1))
            unset "shell_of[$seq]"
            [ "$asking" != "$seq" ] || asking=""
            if [ -z "${ended[$seq]+set}" ]; then
                count=$((count + 1))
                unset "started[$seq]"
            fi
            ended[$seq]=1
            [ "$word" = 0 ] && ended_ok+=("${pieces[seq - 1]}")
            ;;
        esac
    done
}

# round_joblog LIST TODO: the joblog of the round that runs TODO (named after its pieces, so a
# restarted script resumes the same round and a new round starts a new joblog). Of an earlier
# try of that round only the jobs of TODO itself are kept: the queue grows in an order of its
# own each time, so a job past TODO's lines was another piece then.
round_joblog() {
    local list=$1 todo=$2 joblog
    joblog="${list%.pieces}-$(md5sum < "$todo" | cut -c1-12).joblog"
    if [ -f "$joblog" ]; then
        awk -F '\t' -v n="$(wc -l < "$todo")" 'NR == 1 || $1 <= n' "$joblog" > "$joblog.new" &&
            mv "$joblog.new" "$joblog"
    fi
    printf '%s\n' "$joblog"
}
