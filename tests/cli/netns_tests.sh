#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pieces run on three hosts over ssh, as the README's GNU parallel recipes run them: each host a
# network namespace with an sshd of its own and a home of its own, joined to the runner's
# namespace by a veth link whose addresses are of the loopback range (127.77.N.1 and .2, with
# route_localnet), all made and removed by this test. While the pieces run, one host's link is cut
# for a while and a worker on another is killed with SIGKILL; the recipe with a shared folder and
# the one that copies each piece there and back (--transferfile/--return) must both end with
# --status saying all finished and --merge holding every object of the whole run once.
#   netns_tests.sh CLI WORK_DIR
# Exits 77 (ctest's skip) with a line saying why where it cannot run: not root, network
# namespaces not allowed, or sshd, GNU parallel or rsync missing (scripts/install-deps.sh).
set -u
# The daemons and ip live in sbin, which a plain PATH may lack.
export PATH=$PATH:/usr/sbin:/sbin
cli=$(realpath "$1") work=$(realpath -m "$2")
recipes=$(realpath "$(dirname "$0")/../../scripts/recipes")
. "$(dirname "$0")/checks.sh"
skip() {
    echo "skipped: the network-namespace test: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "it needs root to make network namespaces"
for tool in ip sshd ssh ssh-keygen parallel rsync; do
    command -v $tool > /dev/null || skip "no $tool here (scripts/install-deps.sh installs it)"
done
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# Names of this run's own: namespaces qrvPID-c (the runner) and qrvPID-h1..3, links cN / hN.
tag=qrv$$
runner=$tag-c
hosts=(1 2 3)
sshd_pids=()
cleanup() {
    # The sshds, and whatever still runs in the hosts' namespaces (sessions, cut-off workers):
    # all started by this test.
    for pid in "${sshd_pids[@]}"; do kill "$pid" 2> /dev/null; done
    for h in "${hosts[@]}"; do
        for pid in $(ip netns pids "$tag-h$h" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
        ip netns del "$tag-h$h" 2> /dev/null
        rm -rf "/etc/netns/$tag-h$h"
    done
    for pid in $(ip netns pids "$runner" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
    ip netns del "$runner" 2> /dev/null
    [ -n "${faults_pid:-}" ] && kill "$faults_pid" 2> /dev/null
}
trap cleanup EXIT
ip netns add "$runner" 2> ns.err || skip "ip netns add is not allowed here: $(cat ns.err)"
in_runner() { ip netns exec "$runner" "$@"; }
in_runner ip link set lo up
in_runner sysctl -qw net.ipv4.conf.all.route_localnet=1 || skip "route_localnet cannot be set"

# sshd's privilege separation folder, which Debian's service makes at boot (left in place: another
# copy of this test may be using it).
mkdir -p /run/sshd
ssh-keygen -q -t ed25519 -N '' -f id && ssh-keygen -q -t ed25519 -N '' -f host_key || exit 1
cat > ssh_config << EOF
Host *
    User root
    IdentityFile $work/id
    IdentitiesOnly yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    LogLevel ERROR
    ConnectTimeout 3
EOF
# Keep-alive of a second: a cut link ends its jobs within about three seconds.
export QUORVEX_SSH="ssh -F $work/ssh_config -o ServerAliveInterval=1 -o ServerAliveCountMax=3 -o BatchMode=yes"
export QUORVEX_CLI=$cli
logins=""
for h in "${hosts[@]}"; do
    ns=$tag-h$h
    ip netns add "$ns" || exit 1
    ip link add "${tag}c$h" netns "$runner" type veth peer name "${tag}h$h" netns "$ns" || exit 1
    ip -n "$ns" link set lo up
    ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.route_localnet=1
    in_runner ip addr add "127.77.$h.1/24" dev "${tag}c$h"
    ip -n "$ns" addr add "127.77.$h.2/24" dev "${tag}h$h"
    in_runner ip link set "${tag}c$h" up
    ip -n "$ns" link set "${tag}h$h" up
    # A home of its own on each host (the passwd that `ip netns exec` binds over /etc/passwd
    # there): without a shared folder, a piece copied to one host is not on the others.
    mkdir -p "/etc/netns/$ns" "home$h"
    sed "s|^root:\([^:]*\):0:0:\([^:]*\):[^:]*:|root:\1:0:0:\2:$work/home$h:|" /etc/passwd \
        > "/etc/netns/$ns/passwd"
    cat > "sshd$h.conf" << EOF
ListenAddress 127.77.$h.2
HostKey $work/host_key
AuthorizedKeysFile $work/id.pub
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $work/sshd$h.pid
ClientAliveInterval 1
ClientAliveCountMax 3
MaxStartups 100
MaxSessions 100
LogLevel ERROR
EOF
    ip netns exec "$ns" /usr/sbin/sshd -D -e -f "$work/sshd$h.conf" 2> "sshd$h.log" &
    sshd_pids+=($!)
    logins+="${logins:+,}2/127.77.$h.2"
done
for i in "${!hosts[@]}"; do
    h=${hosts[$i]}
    # Until the sshd listens, however long a loaded machine takes, or is gone.
    while ! in_runner $QUORVEX_SSH 127.77.$h.2 true 2> /dev/null; do
        kill -0 "${sshd_pids[$i]}" 2> /dev/null || break
        sleep 0.01
    done
    in_runner $QUORVEX_SSH 127.77.$h.2 true 2> ssh.err ||
        { fail "host $h: no ssh login: $(cat ssh.err "sshd$h.log")"; exit 1; }
done

SPACE=(--rows 18 --cols 18 --period 3 --symmetry eight-fold)
"$cli" "${SPACE[@]}" --all --threads 2 --unique -o whole.rle 2> whole.err
expect_text "whole run" "2235 objects, 745 distinct" whole.err

# worker_on HOST: the process id of a quorvex-cli that runs on that host (waits for one, at most
# until the recipe has ended).
worker_on() {
    local pid
    while [ ! -e recipe.done ]; do
        for pid in $(ip netns pids "$tag-h$1"); do
            [ "$(cat /proc/$pid/comm 2> /dev/null)" = quorvex-cli ] && { echo "$pid"; return 0; }
        done
        sleep 0.01
    done
    return 1
}
# faults: as soon as a worker runs on host 2, its link is cut for 5 s (its ssh sessions die, the
# worker goes on cut off, new jobs cannot reach it); a worker on host 3 is killed with SIGKILL.
faults() {
    local pid
    if worker_on 2 > /dev/null; then
        in_runner ip link set "${tag}c2" down && echo cut >> faults.log
        sleep 5
        in_runner ip link set "${tag}c2" up
    fi &
    if pid=$(worker_on 3); then kill -9 "$pid" 2> /dev/null && echo kill >> faults.log; fi
    wait
}

# run_recipe NAME SCRIPT ARGS...: split the search into NAME/, run the recipe from the runner's
# namespace with the faults going on, and check the merged objects against the whole run's.
cuts=0 kills=0
run_recipe() {
    local name=$1 script=$2 status objects
    shift 2
    mkdir "$name" && rm -f recipe.done faults.log
    # Relative names: copied along, a piece lands under the job's folder over there.
    "$cli" "${SPACE[@]}" --split 9 --split-prefix "$name/p" -o "$name/split.rle" 2> "$name.split.err"
    expect_status "$name: split" 0 $?
    faults &
    faults_pid=$!
    in_runner "$recipes/$script" "$name/p.pieces" "$name.rle" --sshlogin "$logins" "$@" \
        > "$name.out" 2>&1
    status=$?
    : > recipe.done
    wait $faults_pid
    faults_pid=
    cuts=$((cuts + $(grep -c cut faults.log 2> /dev/null)))
    kills=$((kills + $(grep -c kill faults.log 2> /dev/null)))
    expect_status "$name: the recipe" 0 $status
    grep -q . faults.log 2> /dev/null || fail "$name: no fault landed (the pieces ended first)"
    "$cli" --status "$name/p.pieces" > "$name.status"
    expect_status "$name: --status" 0 $?
    # Every object once: as many as the whole run wrote (more would be doubled), and each distinct
    # one of it (one missing would be lost).
    objects=$(grep -o '[0-9]* objects, [0-9]* distinct' "$name.out" | tail -1 | cut -d' ' -f1)
    lost=$(comm -23 <(grep '^#N' whole.rle | sort) <(grep '^#N' "$name.rle" | sort) | wc -l)
    doubled=$((${objects:-0} - 2235))
    [ "$lost" -eq 0 ] && [ "$doubled" -eq 0 ] ||
        fail "$name: ${objects:-no} objects merged: $lost lost, $doubled doubled: $(tail -5 "$name.out")"
    echo "$name: faults $(tr '\n' ' ' < faults.log 2> /dev/null)while $(grep -c '^piece ' "$name/p.pieces") pieces ran; ${objects:-0} objects merged, $lost lost, $doubled doubled"
}

# The pieces in a shared folder (this one, under the same path on every host).
run_recipe shared parallel-pieces.sh --workdir .
# Without a shared folder: each piece and its output copied to a host's own home and back.
run_recipe transfer parallel-pieces-ssh.sh
ls "$work"/shared/*.lock "$work"/transfer/*.lock 2> /dev/null | grep -q . &&
    fail "locks left behind here: $(ls "$work"/shared/*.lock "$work"/transfer/*.lock)"
echo "faults: $cuts links cut, $kills workers killed"

[ "$failures" -eq 0 ] || { echo "netns: $failures failed"; exit 1; }
echo "netns: all passed"
