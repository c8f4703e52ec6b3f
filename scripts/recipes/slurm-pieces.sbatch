#!/bin/bash
# One task of a Slurm job array over pieces: task k of K runs pieces k, k + K, k + 2K, ... of
# LIST, a file of piece paths one a line (slurm-pieces.sh writes it for each round), so that
# 5,000 pieces fit an array of 100 tasks under Slurm's default MaxArraySize; a task that did not
# finish all of its pieces is requeued.
#   sbatch --array=1-100 slurm-pieces.sbatch LIST
#SBATCH --cpus-per-task=1
#SBATCH --requeue
#SBATCH --open-mode=append
set -u
list=$1
cli=${QUORVEX_CLI:-quorvex-cli}
first=${SLURM_ARRAY_TASK_MIN:-1}
tasks=${SLURM_ARRAY_TASK_COUNT:?run as an array task}
mapfile -t pieces < "$list"
read -r -a round_args <<< "${QUORVEX_ROUND:-}"
status=0
for ((i = SLURM_ARRAY_TASK_ID - first; i < ${#pieces[@]}; i += tasks)); do
    piece=${pieces[i]}
    "$cli" --load "$piece" --all --dump "$piece" --output "${piece%.qrd}.out" \
        --threads "${SLURM_CPUS_PER_TASK:-1}" "${round_args[@]}" || status=1
done
if [ "$status" -ne 0 ] && command -v scontrol > /dev/null; then
    scontrol requeue "${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}"
fi
exit "$status"
