#!/usr/bin/env bash
# Runs the pieces of a split under GNU parallel until every one is finished, then merges them.
#   parallel-pieces.sh LIST OUT [PARALLEL OPTIONS...]
# LIST is the PREFIX.pieces file the split wrote; OUT the merged output (its extension gives the
# format). The options go to parallel: -j 8 here, or --sshlogin 8/host1,8/host2 for other
# machines with the pieces under the same path (a shared folder). A failed run (a worker killed,
# exit 75 while another run still holds its piece) is tried again by --retries, and each round
# continues from the joblog (--resume-failed), so the script can itself be run again at any time.
# QUORVEX_CLI names the program (default: quorvex-cli on the PATH, the same on every machine).
set -u
list=$1 out=$2
shift 2
cli=${QUORVEX_CLI:-quorvex-cli}
joblog="${list%.pieces}.joblog"
for round in 1 2 3 4 5; do
    "$cli" --status "$list" > /dev/null && break
    sed -n 's/^piece //p' "$list" |
        parallel --retries 3 --joblog "$joblog" --resume-failed "$@" \
            "$cli" --load {} --all --dump {} --output {.}.out
    # The joblog keeps the runs that succeeded: a piece that ended well is not run again, one
    # that failed is, in the next round.
    echo "round $round done" >&2
done
"$cli" --status "$list" || exit $?
"$cli" --merge "$out" "$list"
