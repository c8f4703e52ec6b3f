#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `make slurm-check`: the README's Slurm recipe (scripts/recipes/slurm-pieces.sh) on a one-node
# Slurm cluster this script starts and stops itself (munged, slurmctld and slurmd of Debian's
# slurm-wlm, run as root in a network namespace of their own with only its loopback, so no port
# is open outside it). While the array runs, a worker of one task is killed with SIGKILL, so
# that the task requeues itself; the recipe must end with --status saying all finished and
# --merge holding every object of the whole run once.
#   slurm-check.sh CLI WORK_DIR
set -u
# The daemons and ip live in sbin, which a plain PATH may lack.
export PATH=$PATH:/usr/sbin:/sbin
cli=$(realpath "$1") work=$(realpath -m "$2")
here=$(realpath "$(dirname "$0")")
[ "$(id -u)" -eq 0 ] || { echo "slurm-check: needs root (the daemons run as root here)"; exit 77; }
for tool in munged slurmctld slurmd sbatch scontrol ip; do
    command -v $tool > /dev/null ||
        { echo "slurm-check: no $tool (scripts/install-deps.sh slurm installs it)"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"/{state,spool,log} && cd "$work" || exit 1
chmod 700 "$work"

ns=qrvslurm$$
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    sleep 1
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
    ip netns del "$ns" 2> /dev/null
}
trap cleanup EXIT
ip netns add "$ns" || { echo "slurm-check: ip netns add is not allowed here"; exit 77; }
ip -n "$ns" link set lo up
# The daemons bind their ports with getaddrinfo's AI_ADDRCONFIG, which finds nothing where only
# 127.0.0.1 is configured: a veth pair with both ends inside (no traffic leaves it) and another
# loopback-range address on one of them.
ip -n "$ns" link add qrvslurm0 type veth peer name qrvslurm1 &&
    ip -n "$ns" addr add 127.78.0.1/32 dev qrvslurm0 && ip -n "$ns" link set qrvslurm0 up ||
    { echo "slurm-check: cannot make the namespace's link"; exit 1; }
# Only the network namespace changes (nsenter, not `ip netns exec`, which mounts a /sys of its
# own without the cgroup file systems slurmd reads).
inside() { nsenter --net="/run/netns/$ns" "$@"; }

node=$(hostname -s)
dd if=/dev/urandom of=munge.key bs=1024 count=1 2> /dev/null && chmod 400 munge.key
inside munged --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
    --pid-file="$work/munged.pid" --log-file="$work/log/munged.log" --seed-file="$work/munge.seed" ||
    { echo "slurm-check: munged did not start: $(cat log/munged.log)"; exit 1; }
pids+=("$(cat munged.pid)")

cat > slurm.conf << EOF
ClusterName=qrvcheck
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
SlurmctldPort=6817
SlurmdPort=6818
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SwitchType=switch/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdParameters=config_overrides
SchedulerType=sched/backfill
NodeName=$node NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=check Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
inside slurmctld -i || { echo "slurm-check: slurmctld did not start: $(cat log/slurmctld.log)"; exit 1; }
sleep 0.5
pids+=("$(cat slurmctld.pid 2> /dev/null)")
inside slurmd || { echo "slurm-check: slurmd did not start: $(cat log/slurmd.log)"; exit 1; }
sleep 0.5
pids+=("$(cat slurmd.pid 2> /dev/null)")
for _ in $(seq 1 150); do # the node is up within half a minute
    inside timeout 5 sinfo -h -o %t 2> /dev/null | grep -qx idle && break
    sleep 0.2
done
inside timeout 5 sinfo -h -o %t | grep -qx idle ||
    { echo "slurm-check: the node did not come up: $(inside sinfo 2>&1; tail -5 log/slurmd.log)"; exit 1; }

SPACE=(--rows 18 --cols 18 --period 3 --symmetry eight-fold)
"$cli" "${SPACE[@]}" --all --threads 2 --unique -o whole.rle 2> whole.err
mkdir pieces
"$cli" "${SPACE[@]}" --split 9 --split-prefix pieces/p -o pieces/split.rle 2> split.err || exit 1

# A worker of one task killed with SIGKILL as soon as one runs: its task requeues itself. Slurm
# holds a requeued job back for about two minutes (its begin time); the check lets it start at
# once, so that it takes well under a minute.
(
    for _ in $(seq 1 3000); do
        pid=$(pgrep -n -x quorvex-cli -P "$(pgrep -d, -f slurm_script)" 2> /dev/null) &&
            { kill -9 "$pid" && echo "killed a worker" > killed.log; break; }
        sleep 0.01
    done
    for _ in $(seq 1 300); do
        job=$(inside timeout 5 squeue -h -t PD -o %i 2> /dev/null | head -1)
        [ -n "$job" ] && { inside scontrol update JobId="$job" StartTime=now; break; }
        sleep 0.1
    done
) &
killer=$!
export QUORVEX_CLI=$cli
inside "$here/recipes/slurm-pieces.sh" pieces/p.pieces merged.rle 3 > recipe.out 2>&1
status=$?
kill $killer 2> /dev/null
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ $status -eq 0 ] || fail "the recipe ended with $status: $(tail -5 recipe.out)"
[ -e killed.log ] || fail "no worker was killed"
grep -q "2235 objects, 745 distinct" recipe.out || fail "not the whole run's objects: $(tail -3 recipe.out)"
cmp -s <(grep '^#N' whole.rle | sort) <(grep '^#N' merged.rle | sort) ||
    fail "the merge does not hold the whole run's distinct objects"
grep -q "Requeuing JobId" log/slurmctld.log || fail "no task was requeued: $(tail -5 log/slurmctld.log)"
[ $failures -eq 0 ] || { echo "slurm-check: $failures failed"; exit 1; }
echo "slurm-check: passed ($(cat killed.log), $(grep -c "Requeuing JobId" log/slurmctld.log) task requeued; the recipe merged 2235 objects, 745 distinct, 0 lost, 0 doubled)"
