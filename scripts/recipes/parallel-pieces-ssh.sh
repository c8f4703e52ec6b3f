#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same over ssh for machines without a shared folder: each piece and its output are copied to
# the machine that runs it and back (--transfer, --return), with ssh keep-alive so that a dead
# link ends the job (which --retries runs again) rather than hanging it.
#   parallel-pieces-ssh.sh LIST OUT --sshlogin 8/host1,8/host2 [PARALLEL OPTIONS...]
# A piece's output travels with its state, so a run continued on another machine cuts or refuses
# exactly as on one machine. The lock and its journal stay over there: when the run was killed,
# a second short run on that machine (one calculation) takes its lock over, cuts the output back
# to what the state commits and saves, so that what comes back is a state and an output that
# agree. When the machine or the link is lost nothing comes back, and the piece here is as it was.
# Each job works in a folder of its own over there (--workdir ...): a job tried again on a
# machine where a run cut off from here still goes on never shares that run's files, so what
# comes back is always the pair this job left. QUORVEX_SSH names the ssh command (default: with
# keep-alive).
set -u
list=$1 out=$2
shift 2
cli=${QUORVEX_CLI:-quorvex-cli}
ssh=${QUORVEX_SSH:-ssh -o ServerAliveInterval=15 -o ServerAliveCountMax=4 -o BatchMode=yes}
read -r -a round_args <<< "${QUORVEX_ROUND:-}"
# Only the piece and its output come back: the pieces a hand-on writes over there would not (and
# the piece comes back marked handed on to them), so their part of the search would be lost.
if [[ " ${round_args[*]} " == *" --split-rest "* ]]; then
    echo "parallel-pieces-ssh.sh: --split-rest writes its new pieces on the other machine, where" \
        "they would stay: run rounds with parallel-pieces.sh and a shared folder" >&2
    exit 2
fi
# The run, and after a failure (but for a piece held by another run) the short run that leaves
# the state and the output agreeing.
run="$cli --load {} --all --dump {} --output {.}.out ${round_args[*]}; s=\$?;"
run+=" [ \$s -eq 0 ] || [ \$s -eq 75 ] ||"
run+=" $cli --load {} --all --dump {} --output {.}.out --max-calculations 1 > /dev/null 2>&1;"
run+=" exit \$s"
for round in $(seq 1 "${QUORVEX_ROUNDS:-20}"); do
    # 0: every piece is finished; 3: these are left; anything else (a piece that cannot be
    # read, a list of another search) is no list of pieces to run: say so and stop.
    "$cli" --status --pieces "$list" > "$list.todo"
    status=$?
    [ "$status" -eq 0 ] && break
    [ "$status" -eq 3 ] || { echo "$0: --status --pieces $list failed ($status)" >&2; exit "$status"; }
    # Every output exists before it is sent along.
    while read -r piece; do touch "${piece%.qrd}.out"; done < "$list.todo"
    joblog="${list%.pieces}-$(md5sum < "$list.todo" | cut -c1-12).joblog"
    parallel --retries 3 --joblog "$joblog" --resume-failed \
        --ssh "$ssh" --workdir ... \
        --transferfile {} --transferfile {.}.out --return {} --return {.}.out --cleanup \
        "$@" "$run" :::: "$list.todo"
done
rm -f "$list.todo"
"$cli" --status "$list" || exit $?
"$cli" --merge "$out" "$list"
