# SPDX-License-Identifier: MIT
# Sourced by parallel-pieces.sh: a queue of pieces that grows while GNU parallel runs it, so that
# the new pieces of a time-boxed run that handed its rest on (--time-limit T --split-rest N)
# start as soon as a worker is free, not after every other piece of the round has ended.
#   queue_round CLI TODO JOBLOG PARALLEL [OPTIONS...] COMMAND
# runs PARALLEL ... COMMAND over the pieces of TODO and those they hand on to. COMMAND must end
# by printing "quorvex-ended {#} STATUS" as its only standard output (the recipe's command sends
# the run's own output to standard error), and the options must hold -u, so that the line
# reaches the queue at once: parallel writes its joblog and reaps its jobs only while it is not
# waiting for input, so the queue cannot learn from those that a job has ended.
queue_round() {
    local cli=$1 todo=$2 joblog=$3 fifo ends feeder status
    shift 3
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/quorvex-queue.XXXXXX")
    mkfifo -m 600 "$fifo" || return 1
    # Read and write: opening it waits for no one, and jobs that end after the queue closed
    # (retries, run once parallel has read the end of its input) still have somewhere to write.
    exec {ends}<> "$fifo"
    rm -f "$fifo"
    "$@" :::: <(follow_pieces "$cli" "$todo" "$joblog" <&"$ends") >&"$ends"
    status=$? feeder=$!
    kill "$feeder" 2> /dev/null
    exec {ends}>&-
    return "$status"
}

# follow_pieces CLI TODO JOBLOG < the jobs' end lines > parallel's input
# prints the pieces of TODO, one a line; for each job that ends with status 0 it prints what
# `CLI --status --pieces PIECE` names as still to run (the pieces it handed on to, or the piece
# itself when its time ran out without a hand-on). It ends, closing parallel's input, once every
# job it printed has ended (job k is the k-th line printed, as parallel numbers its input). A
# job that failed is counted as ended too: parallel tries it again only once it reads more input
# or the end of it, and pieces handed on by such a later try wait for the caller's next round
# (--status is the truth; the queue only saves the wait). Jobs of an earlier try of this round
# that ended well (JOBLOG, which --resume-failed skips) count as ended at once.
follow_pieces() {
    local cli=$1 todo=$2 joblog=$3
    local -a pieces=() ended_ok=() fields=()
    local -A ended=()
    local count=0 line tag seq status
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
        read -r tag seq status || break
        [ "$tag" = quorvex-ended ] && [ -n "${pieces[seq - 1]+set}" ] || continue
        [ -n "${ended[$seq]+set}" ] || count=$((count + 1))
        ended[$seq]=1
        [ "$status" = 0 ] && ended_ok+=("${pieces[seq - 1]}")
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
