# SPDX-License-Identifier: MIT
# The checks the command-line test scripts share; sourced by them. Each failed check is counted in
# $failures and said on standard output, so that a script reports every fault of a run at once.
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# expect_status NAME EXPECTED ACTUAL
expect_status() { [ "$3" -eq "$2" ] || fail "$1: exit status $3, expected $2"; }
# expect_text NAME TEXT FILE
expect_text() { grep -qF -- "$2" "$3" || fail "$1: '$2' not in $3: $(head -c 400 "$3")"; }

# Waits until the file has something in it (the search is under way), at most a minute.
wait_for_file() {
    for _ in $(seq 1 1200); do
        [ -s "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

# reseal FILE: a fresh checksum line after the end line of the one state in FILE, as the program
# seals a state (the CRC-32 of the lines above it, which gzip's trailer carries), so that a state
# edited on purpose reaches the reader's checks of its lines instead of being refused as damaged.
reseal() {
    grep -v '^C ' "$1" > "$1.body"
    local crc
    crc=$(gzip -c < "$1.body" | tail -c 8 | od -An -tx4 -N4 | tr -d ' \n')
    { cat "$1.body"; printf 'C %s\n' "$crc"; } > "$1"
    rm -f "$1.body"
}
