#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures quorvex-cli writes (--format png and gif, in the box search and the ship search),
# decoded by Pillow and matched cell by cell against the same objects as JSON lines; and the
# uses refused.
#   picture_tests.sh CLI PYTHON WORK_DIR  (PYTHON: a python3 with Pillow, Debian's python3-pil)
set -u
cli=$1 python=$2 work=$3
. "$(dirname "$0")/checks.sh"
check_py="$(cd "$(dirname "$0")" && pwd)/picture_check.py"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# picture NAME FORMAT ARGS...: the search's objects as one picture file, and the same search as
# JSON lines with every generation, compared.
picture() {
    local name=$1 format=$2
    shift 2
    rm -f "$name.$format"
    "$cli" "$@" -o "$name.$format" 2> "$name.err"
    expect_status "$name $format" 0 $?
    "$cli" "$@" --all-generations -o "$name.jsonl" --overwrite --format jsonl 2> /dev/null
    "$python" "$check_py" sheet "$name.$format" "$name.jsonl" > "$name.out" 2>&1 ||
        fail "$name $format: $(tail -3 "$name.out")"
}

# Box searches: gliders (moving inside the box), oscillators of a symmetric box, p2 objects of
# several sizes in one picture, a glide-reflective ship found through a transform (the search
# holds 2 of its 4 generations; the GIF shows all 4); the ship search: the three xWSS, also
# glide-reflective.
while IFS='|' read -r name args; do
    read -r -a argv <<< "$args"
    for format in png gif; do picture "$name" "$format" "${argv[@]}"; done
done <<'CASES'
gliders|--rows 5 --cols 5 --period 4 --dx 1 --dy 1 --max-objects 3
p3|--rows 15 --cols 15 --period 3 --symmetry eight-fold --max-objects 4
p2|--rows 5 --cols 5 --period 2 --max-objects 6
glide|--rows 5 --cols 6 --period 2 --dx 1 --transform flip-v --max-objects 2
CASES
for format in png gif svg; do
    rm -f "xwss.$format"
    "$cli" ships --speed c/2 --glide --width 7 --all -o "xwss.$format" 2> xwss.err
    expect_status "ships $format" 0 $?
done
"$cli" ships --speed c/2 --glide --width 7 --all --all-generations -o xwss.jsonl 2> /dev/null
for format in png gif; do
    "$python" "$check_py" sheet "xwss.$format" xwss.jsonl > ships.out 2>&1 ||
        fail "ships $format: $(tail -3 ships.out)"
done
[ "$(grep -c '<g class="object">' xwss.svg)" -eq 3 ] || fail "ships svg: not 3 ships in one picture"

# On standard output (a pipe) each object is a picture of its own, one after the other.
P2=(--rows 5 --cols 5 --period 2 --max-objects 3)
"$cli" "${P2[@]}" --all-generations --format jsonl > stream.jsonl 2> /dev/null
for format in png gif; do
    "$cli" "${P2[@]}" --format "$format" > "stream.$format" 2> /dev/null
    expect_status "$format on standard output" 0 $?
    "$python" "$check_py" stream "stream.$format" stream.jsonl > stream.out 2>&1 ||
        fail "$format on standard output: $(tail -3 stream.out)"
done
"$cli" ships --speed c/2 --glide --width 7 --all --format gif 2> /dev/null |
    "$python" "$check_py" stream /dev/stdin xwss.jsonl > stream.out 2>&1 ||
    fail "ships gif on standard output: $(tail -3 stream.out)"

# Partial results: the unknown cells of an incomplete object are drawn light grey.
"$cli" --rows 5 --cols 5 --period 4 --dx 1 --dy 1 --set partial_results_interval=1 \
    -o partial.png 2> /dev/null
"$python" - partial.png > partial.out 2>&1 <<'PY' || fail "partial results: $(tail -3 partial.out)"
import sys
from PIL import Image
image = Image.open(sys.argv[1])
colours = {c: n for n, c in image.convert("RGB").getcolors(1 << 20)}
assert colours.get((192, 192, 192), 0) >= 81, colours  # a cell's square at least
assert "incomplete object" in image.info["Description"], image.info
PY

# A binary picture is refused on a terminal, in both modes, before anything is searched; the SVG
# text is not. status | text on standard error | arguments
while IFS='|' read -r want text args; do
    read -r -a argv <<< "$args"
    "$python" "$check_py" tty "$cli" "${argv[@]}" > tty.out 2>&1
    [ "$(head -1 tty.out)" = "$want" ] || fail "terminal: $args: $(cat tty.out)"
    expect_text "terminal: $args" "$text" tty.out
done <<'CASES'
2|--format png writes a binary image, which a terminal cannot show: give --output FILE|--rows 5 --cols 5 --period 2 --format png
2|--format gif writes a binary image|--rows 5 --cols 5 --period 2 --format gif --output -
2|quorvex-cli ships: --format gif writes a binary image|ships --speed c/2 --glide --width 7 --format gif
2|--format png writes a binary image|ships --speed c/2 --glide --width 7 --format png
0|terminal bytes:|--rows 5 --cols 5 --period 2 --format svg
CASES
grep -q "^terminal bytes: [1-9]" tty.out || fail "svg on a terminal: nothing shown"

[ "$failures" -eq 0 ] && echo "picture tests passed"
[ "$failures" -eq 0 ]
