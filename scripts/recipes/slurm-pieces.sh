#!/usr/bin/env bash
# Submits the array of slurm-pieces.sbatch and waits for it, round after round, until every piece
# is finished; then merges them.
#   slurm-pieces.sh LIST OUT [TASKS]
set -u
list=$1 out=$2 tasks=${3:-100}
cli=${QUORVEX_CLI:-quorvex-cli}
here=$(dirname "$0")
count=$(grep -c '^piece ' "$list")
[ "$tasks" -gt "$count" ] && tasks=$count
for round in 1 2 3 4 5; do
    "$cli" --status "$list" > /dev/null && break
    sbatch --wait --array=1-"$tasks" "$here/slurm-pieces.sbatch" "$list"
done
"$cli" --status "$list" || exit $?
"$cli" --merge "$out" "$list"
