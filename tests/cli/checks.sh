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
