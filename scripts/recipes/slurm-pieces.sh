#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Submits the array of slurm-pieces.sbatch and waits for it, round after round, until every piece
# is finished; then merges them.
#   slurm-pieces.sh LIST OUT [TASKS]
set -u
list=$1 out=$2 tasks=${3:-100}
cli=${QUORVEX_CLI:-quorvex-cli}
here=$(dirname "$0")
# Each round runs what --status --pieces names as unfinished (QUORVEX_ROUND, exported to the
# tasks, time-boxes the runs as in parallel-pieces.sh).
for round in $(seq 1 "${QUORVEX_ROUNDS:-20}"); do
    # 0: every piece is finished; 3: these are left; anything else (a piece that cannot be
    # read, a list of another search) is no list of pieces to run: say so and stop.
    "$cli" --status --pieces "$list" > "$list.todo"
    status=$?
    [ "$status" -eq 0 ] && break
    [ "$status" -eq 3 ] || { echo "$0: --status --pieces $list failed ($status)" >&2; exit "$status"; }
    count=$(wc -l < "$list.todo")
    n=$tasks
    [ "$n" -gt "$count" ] && n=$count
    sbatch --wait --export=ALL --array=1-"$n" "$here/slurm-pieces.sbatch" "$list.todo"
done
rm -f "$list.todo"
"$cli" --status "$list" || exit $?
"$cli" --merge "$out" "$list"
