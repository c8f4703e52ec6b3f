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
    "$cli" --status --pieces "$list" > "$list.todo" && break
    count=$(wc -l < "$list.todo")
    n=$tasks
    [ "$n" -gt "$count" ] && n=$count
    sbatch --wait --export=ALL --array=1-"$n" "$here/slurm-pieces.sbatch" "$list.todo"
done
rm -f "$list.todo"
"$cli" --status "$list" || exit $?
"$cli" --merge "$out" "$list"
