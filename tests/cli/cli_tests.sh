#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs quorvex-cli as a user or a script would and checks what it leaves: objects that really are
# oscillators or spaceships (object_check runs them under Life on its own), exit statuses,
# messages, and saved states that continue without losing or repeating an object.
#   cli_tests.sh GROUP CLI OBJECT_CHECK WORK_DIR  (GROUP: search, resume, errors, stop, formats,
#   ships, paths, input)
set -u
group=$1 cli=$2 check=$3 work=$4
. "$(dirname "$0")/checks.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# count_objects DX DY PERIOD FILE: prints the number of objects, fails on an object that is wrong
count_objects() {
    "$check" "$1" "$2" "$3" "$4" > "$4.shapes" || { fail "object_check $4"; echo -1; return; }
    wc -l < "$4.shapes"
}

GLIDER=(--rows 5 --cols 5 --period 4 --dx 1 --dy 1)
P2=(--rows 5 --cols 5 --period 2)
# A far too big search space: it never ends by itself within a test.
ENDLESS=(--rows 30 --cols 30 --period 4 --all)

run_search_group() {
    # The first glider stops the run; --all finds all 20 in a 5 x 5 box.
    "$cli" "${GLIDER[@]}" > first.txt 2> first.err
    expect_status "glider first" 0 $?
    [ "$(count_objects 1 1 4 first.txt)" -eq 1 ] || fail "glider first: not one object"
    "$cli" "${GLIDER[@]}" --all > glider.txt 2> glider.err
    expect_status "glider all" 0 $?
    expect_text "glider all" "Search completed:  20 objects found" glider.err
    [ "$(count_objects 1 1 4 glider.txt)" -eq 20 ] || fail "glider all: not 20 objects"
    # The same 20 gliders in the order of before (the count of calculations it always took) and in
    # the order that follows the motion, the default.
    for follows in 0 1; do
        "$cli" "${GLIDER[@]}" --all --progress --set order_follows_motion=$follows \
            > "order$follows.txt" 2> "order$follows.err"
        expect_status "order_follows_motion=$follows" 0 $?
        [ "$(count_objects 1 1 4 "order$follows.txt")" -eq 20 ] ||
            fail "order_follows_motion=$follows: not 20 objects"
    done
    expect_text "old order" "Total: 75228 calculations" order0.err
    expect_text "order following the motion" "Total: 1586 calculations" order1.err
    # Every notation of a rule: Hensel letters search as the rule says (B3/S23-a has 70 period-2
    # objects in a 5 x 5 box, Life 86), digits alone are read survivals first with a note.
    "$cli" "${P2[@]}" --rule B3/S23-a --all > hensel.txt 2> hensel.err
    expect_status "Hensel rule" 0 $?
    expect_text "Hensel rule" "Search completed:  70 objects found" hensel.err
    [ "$(grep -c '^#$' hensel.txt)" -gt 0 ] || fail "Hensel rule: no objects"
    # An RLE block carries the rule as it was searched and the namespace of its apgcode.
    "$cli" "${GLIDER[@]}" --rule b3s23-a -o hensel.rle 2> /dev/null
    expect_status "Hensel rule RLE" 0 $?
    grep -q ", rule = B3/S23-a$" hensel.rle || fail "Hensel rule RLE: header $(cat hensel.rle)"
    grep -qx "#C apgcode namespace: b3s23-a" hensel.rle || fail "Hensel rule RLE: no namespace"
    "$cli" "${P2[@]}" --rule 23/3 --all > digits.txt 2> digits.err
    expect_status "digits alone" 0 $?
    expect_text "digits alone" "read survivals first, as Golly reads it, it is B3/S23" digits.err
    [ "$(count_objects 0 0 2 digits.txt)" -eq 86 ] || fail "digits alone: not Life's 86"
    # The SAT back end and the portfolio find the same 20 gliders; the progress line names the
    # solver and the closing lines say which back end won the race.
    for engine in sat portfolio; do
        "$cli" "${GLIDER[@]}" --all --engine $engine --progress > "$engine.txt" 2> "$engine.err"
        expect_status "--engine $engine" 0 $?
        [ "$(count_objects 1 1 4 "$engine.txt")" -eq 20 ] || fail "--engine $engine: not 20 gliders"
    done
    expect_text "portfolio" "Portfolio: the" portfolio.err
    "$cli" "${GLIDER[@]}" --all --engine portfolio --threads 3 > portfolio3.txt 2> /dev/null
    expect_status "portfolio on three threads" 0 $?
    [ "$(count_objects 1 1 4 portfolio3.txt)" -eq 20 ] || fail "portfolio on 3 threads: not 20"
    "$cli" "${P2[@]}" --max-objects 5 > p2.txt 2> p2.err
    expect_status "p2 five" 0 $?
    [ "$(count_objects 0 0 2 p2.txt)" -eq 5 ] || fail "p2: --max-objects 5 did not give 5"

    # --output appends; every generation goes side by side with --all-generations.
    "$cli" "${GLIDER[@]}" --output found.txt > stdout.txt 2> /dev/null
    "$cli" "${GLIDER[@]}" --output found.txt --all-generations > stdout.txt 2> /dev/null
    [ -s stdout.txt ] && fail "--output: objects also went to standard output"
    [ "$(count_objects 1 1 4 found.txt)" -eq 2 ] || fail "--output: two runs did not append two"
    [ "$(grep -c ' \.\.\. .* \.\.\. .* \.\.\. ' found.txt)" -ge 3 ] ||
        fail "--all-generations: rows do not hold four generations"

    # Marks land on their generation, row and column: the saved state's grid shows them.
    printf '.X?\n??F\n\n\nX..\n' > where.marks
    "$cli" --rows 2 --cols 3 --period 3 --marks where.marks --max-calculations 1 --dump where.qrd \
        > /dev/null 2> where.err
    expect_status "marks" 0 $?
    printf '0 3 2 \n2 2 4 \n2 2 2 \n2 2 4 \n3 0 0 \n2 2 4 \n' > where.expected
    sed -n 4,9p where.qrd | cmp -s - where.expected || fail "marks: grid $(sed -n 4,9p where.qrd)"

    # The only glider with these marks: combining its one solution gives every cell not marked
    # (97 of 100), and the combination printed as marks is that glider in every generation.
    printf '*\n\n.*\n' > one.marks
    "$cli" "${GLIDER[@]}" --marks one.marks --set combine_only=1 --output sols.txt \
        > combination.marks 2> combine.err
    expect_status "combine" 0 $?
    expect_text "combine" "Search completed: 97 cells found" combine.err
    { sed -n 1,5p combination.marks; printf '.\n.\n'; } > combination.gen0
    [ "$(count_objects 1 1 4 combination.gen0)" -eq 1 ] || fail "combination: not a glider"
    [ "$(sed -n 1p combination.marks | cut -c1)$(sed -n 7p combination.marks | cut -c2)" = "**" ] ||
        fail "combination: the marked cells are not ON"
    [ "$(count_objects 1 1 4 sols.txt)" -eq 1 ] || fail "combine: the solution was not written"

    # A number outside its range is a usage error naming the range, never bent into it; the
    # window's dialogs refuse the same numbers in the same words (tests/ui/test_dialogs.cpp).
    while IFS='|' read -r text args; do
        read -r -a argv <<< "$args"
        "$cli" "${argv[@]}" --max-calculations 1 --dump range.qrd > /dev/null 2> range.err
        expect_status "$args" 2 $?
        expect_text "$args" "$text" range.err
        [ -e range.qrd ] && fail "$args: a search ran"
    done <<'CASES'
--rows: '40000' is outside 1..32766|--rows 40000
--rows: '2147483648' is outside 1..32766|--rows 2147483648
--rows: '9223372036854775808' is outside 1..32766|--rows 9223372036854775808
--cols: '0' is outside 1..32766|--cols 0
--period: '40000' is outside 1..32767|--period 40000
--dx: '40000' is outside -32766..32766|--dx 40000
--dy: '-40000' is outside -32766..32766|--dy -40000
--rows: '-5' is outside 1..32766|--rows -5
--rows: '5x' is not a whole number (1..32766)|--rows 5x
--set max_on_gen0: '-1' is outside 0..1000000000|--set max_on_gen0=-1
--set max_col_width: '-1' is outside 0..1000000000|--set max_col_width=-1
--set max_col_width: '-2147483648' is outside 0..1000000000|--set max_col_width=-2147483648
--set near_distance: '1000000001' is outside 0..1000000000|--set near_distance=1000000001
--set force_on_row: '-4' is outside 0..1000000000|--set force_on_row=-4
--set parents_only: '7' is outside 0..1|--set parents_only=7
--set impact_window: '99999999999999999999999' is outside -1000000000..1000000000|--set impact_window=99999999999999999999999
--max-calculations needs a whole number from 1 to 9223372036854775807, not '9223372036854775808'|--max-calculations 9223372036854775808
CASES
    # The values at the ends of the ranges are taken as they are.
    "$cli" --rows 80 --cols 1 --period 19 --dx 8 --dy -8 --set max_col_width=0 \
        --set max_on_gen0=1000000000 --max-calculations 1 --dump ends.qrd > /dev/null 2> ends.err
    read -r -a p < <(sed -n 2p ends.qrd)
    [ "${p[2]} ${p[3]} ${p[4]} ${p[32]} ${p[33]} ${p[18]} ${p[22]}" = "80 1 19 8 -8 1000000000 0" ] ||
        fail "range ends: stored ${p[2]} ${p[3]} ${p[4]} ${p[32]} ${p[33]} ${p[18]} ${p[22]}"
    # A forced column that no object can fill is a search that finds none, on every back end.
    for engine in backtrack sat portfolio; do
        "$cli" --rows 1 --cols 3 --period 1 --set force_on_col=1 --all --engine $engine \
            > none.txt 2> none.err
        expect_status "force_on_col, no objects, $engine" 0 $?
        expect_text "force_on_col, no objects, $engine" "Search completed:  0 objects found" none.err
    done
    # A time limit beyond what the clock counts is no limit at all, not one already past.
    for limit in 1e10 9223372036854775808 1e300; do
        for threads in 1 2; do
            "$cli" "${GLIDER[@]}" --all --time-limit $limit --threads $threads > huge.txt 2> huge.err
            expect_status "--time-limit $limit --threads $threads" 0 $?
            expect_text "--time-limit $limit --threads $threads" "Search completed" huge.err
            [ "$(count_objects 1 1 4 huge.txt)" -eq 20 ] || fail "--time-limit $limit: not 20"
        done
    done

    # --output - and -o FILE; --help, -h and --version.
    "$cli" "${GLIDER[@]}" --output - > dash.txt 2> /dev/null
    expect_status "--output -" 0 $?
    [ -e ./- ] && fail "--output - created a file named -"
    cmp -s dash.txt first.txt || fail "--output -: not the objects of standard output"
    "$cli" "${GLIDER[@]}" -o short.txt > /dev/null 2>&1
    [ "$(count_objects 1 1 4 short.txt)" -eq 1 ] || fail "-o FILE: not one object in FILE"
    for flag in --help -h; do
        "$cli" $flag > help.txt 2> help.err
        expect_status "$flag" 0 $?
        for text in "--rows N" "--dump-interval N" "-o,--output FILE" "--version" "Examples:" \
            "--format F" "--collect FILE" "--unique" "--summary" "--marks-at ROW,COL"; do
            expect_text "$flag" "$text" help.txt
        done
    done
    "$cli" --version > version.txt
    expect_status "--version" 0 $?
    grep -qx 'quorvex-cli [0-9][0-9.]*' version.txt || fail "--version: $(cat version.txt)"
    "$cli" --rows 20 --cols 21 --symmetry eight-fold --transform flip-fwd-diag \
        --max-calculations 1 --dump square.qrd > /dev/null 2> square.err
    expect_text "square repair" "Current symmetry requires that rows and columns be equal." square.err
    expect_text "square repair" "Current rotation setting requires that rows and columns be equal." square.err
    read -r -a p < <(sed -n 2p square.qrd)
    [ "${p[29]} ${p[30]} ${p[31]}" = "6 2 1" ] ||
        fail "square repair: symmetry, rotation, flip are ${p[29]} ${p[30]} ${p[31]}"
}

# Whether bgolly can check what Golly makes of the blocks written (it is an install step).
GOLLY=()
command -v bgolly > /dev/null 2>&1 && GOLLY=(--golly)

# expect_grid NAME DUMP EXPECTED_LINES...: the saved state's grid of marks, a line per row of
# each generation (line 4 on).
expect_grid() {
    local name=$1 dump=$2
    shift 2
    printf '%s \n' "$@" > "$name.grid"
    sed -n "4,$(($# + 3))p" "$dump" | cmp -s - "$name.grid" ||
        fail "$name: grid $(sed -n "4,$(($# + 3))p" "$dump" | tr '\n' '|')"
}

run_formats_group() {
    # --unique: objects equal up to moves, rotations, reflections and phase are written once.
    # The object checker's own canonical shapes say how many distinct objects a whole run has.
    # name | arguments | dx dy period | found | distinct
    while IFS='|' read -r name args motion found distinct; do
        read -r -a argv <<< "$args"
        read -r -a m <<< "$motion"
        "$cli" "${argv[@]}" --all -o "$name-all.txt" 2> /dev/null
        [ "$("$check" "${m[@]}" "$name-all.txt" --canonical | sort -u | wc -l)" -eq "$distinct" ] ||
            fail "$name: the whole run does not hold $distinct distinct objects"
        "$cli" "${argv[@]}" --all --unique -o "$name.rle" 2> "$name.err"
        expect_status "$name --unique" 0 $?
        expect_text "$name --unique" "$found objects, $distinct distinct" "$name.err"
        "$check" "${m[@]}" "$name.rle" "${GOLLY[@]}" --canonical > "$name.keys" ||
            fail "$name --unique: object_check $(cat "$name.keys")"
        [ "$(sort -u "$name.keys" | wc -l)" -eq "$distinct" ] && [ "$(wc -l < "$name.keys")" -eq "$distinct" ] ||
            fail "$name --unique: $(wc -l < "$name.keys") objects written, expected $distinct distinct"
    done <<'CASES'
glider|--rows 5 --cols 5 --period 4 --dx 1 --dy 1|1 1 4|20|1
p3|--rows 15 --cols 15 --period 3 --symmetry eight-fold|0 0 3|165|55
p2|--rows 5 --cols 5 --period 2|0 0 2|86|5
CASES

    # The format comes from the output file's extension unless --format says; every format holds
    # the same objects (the first dozen of 5 x 5 x 2). name | arguments | how the output begins
    local first12=("${P2[@]}" --max-objects 12)
    "$cli" "${first12[@]}" -o all.txt 2> /dev/null
    "$check" 0 0 2 all.txt | sort > all.shapes
    [ "$(wc -l < all.shapes)" -eq 12 ] || fail "formats: not 12 objects in the text format"
    while IFS='|' read -r name args first; do
        read -r -a argv <<< "$args"
        rm -f out.*
        "$cli" "${first12[@]}" "${argv[@]}" > stdout.out 2> "$name.err"
        expect_status "format $name" 0 $?
        out=$(ls out.* 2> /dev/null || echo stdout.out)
        [ "$(head -c ${#first} "$out")" = "$first" ] || fail "format $name: $out begins $(head -c 20 "$out")"
        # Golly reads each format once (it takes a while for every block).
        golly=()
        [[ $name == *"by extension" ]] && golly=("${GOLLY[@]}")
        "$check" 0 0 2 "$out" "${golly[@]}" | sort > "$name.shapes" || fail "format $name: object_check"
        cmp -s "$name.shapes" all.shapes || fail "format $name: not the objects of the text format"
        # Every generation too: the checker steps generation 0 to each of the others.
        rm -f out.*
        "$cli" "${first12[@]}" --all-generations "${argv[@]}" > stdout.out 2> /dev/null
        "$check" 0 0 2 "$out" | sort > "$name.gens" || fail "format $name --all-generations"
        cmp -s "$name.gens" all.shapes || fail "format $name --all-generations: other objects"
    done <<'CASES'
rle by extension|-o out.rle|#N xp2_
cells by extension|-o out.cells|!Name: xp2_
jsonl by extension|-o out.jsonl|{"name":"xp2_
text by default|-o out.txt|
rle over the extension|--format rle -o out.txt|#N xp2_
text over the extension|--format text -o out.rle|
rle on standard output|--format rle --output -|#N xp2_
jsonl on standard output|--output - --format jsonl|{"name"
CASES
    grep -q '^#$' stdout.out && fail "jsonl on standard output: a # line"
    # What the blocks say: the glider, and a spaceship that the search closed through a mirror.
    # arguments | dx dy period of the object | lines of its block (';' between them)
    while IFS='|' read -r args motion lines; do
        read -r -a argv <<< "$args"
        read -r -a m <<< "$motion"
        rm -f said.rle
        "$cli" "${argv[@]}" -o said.rle 2> /dev/null
        "$check" "${m[@]}" said.rle "${GOLLY[@]}" > /dev/null || fail "$args: object_check"
        IFS=';' read -r -a want <<< "$lines"
        for line in "${want[@]}"; do
            grep -qxF -- "$line" said.rle || fail "$args: no line '$line' in $(cat said.rle)"
        done
    done <<'CASES'
--rows 5 --cols 5 --period 4 --dx 1 --dy 1|1 1 4|#N xq4_153;#C kind: spaceship;#C period: 4;#C displacement: dx 1, dy 1;#C speed: c/4 diagonal;#C populations: 5 5 5 5;#C bbox: 3 x 3;#C apgcode: xq4_153;#C apgcode namespace: b3s23;x = 3, y = 3, rule = B3/S23
--rows 5 --cols 5 --period 2 --dy 1 --transform flip-h|0 2 4|#C kind: glide-reflective spaceship;#C period: 4;#C displacement: dx 0, dy 2;#C speed: c/2 orthogonal;#C image: flip-h after 2 generations;#C apgcode: xq4_6frc
CASES

    # SVG: one document of every object of the run, each a row of its phases whose blue cells are
    # the object's live cells in that generation (read back against the JSON lines' RLE stepped
    # by the object checker's own rule: generation g of the JSON line's generations); on standard
    # output a document per object.
    while IFS='|' read -r name args; do
        read -r -a argv <<< "$args"
        rm -f pic.svg
        "$cli" "${argv[@]}" -o pic.svg 2> /dev/null
        expect_status "svg $name" 0 $?
        "$cli" "${argv[@]}" --all-generations -o pic.jsonl --overwrite 2> /dev/null
        python3 - pic.svg pic.jsonl > svg.out 2>&1 <<'PY' || fail "svg $name: $(cat svg.out)"
import json, re, sys
import xml.etree.ElementTree as ET
NS = {"s": "http://www.w3.org/2000/svg"}
def cells(rle):  # the live cells of an RLE block as (row, column)
    data = "".join(l for l in rle.splitlines() if not l.startswith(("#", "x")))
    out, r, c = set(), 0, 0
    for count, tag in re.findall(r"(\d*)([bo$!])", data):
        n = int(count or 1)
        if tag == "o":
            out |= {(r, c + k) for k in range(n)}
        if tag in "bo":
            c += n
        elif tag == "$":
            r, c = r + n, 0
    return out
def shape(points):
    if not points:
        return set()
    top = min(p[0] for p in points); left = min(p[1] for p in points)
    return {(r - top, c - left) for r, c in points}
objects = ET.parse(sys.argv[1]).getroot().findall("s:g[@class='object']", NS)
lines = [json.loads(l) for l in open(sys.argv[2])]
assert len(objects) == len(lines) > 0, (len(objects), len(lines))
for o, line in zip(objects, lines):
    phases = o.findall("s:g[@class='phase']", NS)
    assert len(phases) == len(line["generations"]), (len(phases), line["apgcode"])
    for g, (phase, rle) in enumerate(zip(phases, line["generations"])):
        on = {(int(float(r.get("y"))) // 10, int(float(r.get("x"))) // 10)
              for r in phase.findall("s:rect[@class='on']", NS)}
        assert len(on) == line["populations"][g % len(line["populations"])], (line["apgcode"], g)
        assert shape(on) == shape(cells(rle)), (line["apgcode"], g)
    assert o.find("s:title", NS).text.startswith(line["apgcode"] + ": ")
PY
    done <<'CASES'
gliders|--rows 5 --cols 5 --period 4 --dx 1 --dy 1 --all
p3 eight-fold|--rows 15 --cols 15 --period 3 --symmetry eight-fold --max-objects 6
CASES
    "$cli" "${P2[@]}" --max-objects 3 --format svg > pics.out 2> /dev/null
    python3 - pics.out > svg.out 2>&1 <<'PY' || fail "svg on standard output: $(cat svg.out)"
import sys
import xml.etree.ElementTree as ET
documents = open(sys.argv[1]).read().split('<?xml ')[1:]
assert len(documents) == 3, len(documents)
for d in documents:
    assert len(ET.fromstring(d.split("?>", 1)[1]).findall("{http://www.w3.org/2000/svg}g")) == 1
PY

    # --summary: a line per object on standard error, repeats marked with --unique.
    "$cli" "${GLIDER[@]}" --all --summary -o /dev/null 2> summary.err
    [ "$(grep -cxF "xq4_153: spaceship, period 4, c/4 diagonal, populations 5 5 5 5, bbox 3 x 3"         summary.err)" -eq 20 ] || fail "--summary: not 20 glider lines: $(head -3 summary.err)"
    "$cli" "${GLIDER[@]}" --all --summary --unique -o /dev/null 2> summary.err
    [ "$(grep -c "(seen before)" summary.err)" -eq 19 ] || fail "--summary --unique: not 19 repeats"

    # Incomplete objects (partial results) are written too, without what needs a whole object.
    "$cli" "${GLIDER[@]}" --set partial_results_interval=1 -o partial.rle 2> /dev/null
    grep -q "^#N incomplete object" partial.rle || fail "partial results: no incomplete object"
    grep -q "^#C unknown cells written as dead: [1-9]" partial.rle ||
        fail "partial results: the unknown cells are not said"
    [ -z "$(awk '/^#N/ { incomplete = /incomplete/ } incomplete && /^#C kind/' partial.rle)" ] ||
        fail "partial results: an incomplete object has a kind"
    awk '/^#N/ { keep = !/incomplete/ } keep' partial.rle > complete.rle
    [ "$("$check" 1 1 4 complete.rle | wc -l)" -ge 1 ] || fail "partial results: the whole object"
    # A combine search's solutions in RLE are objects like any other.
    printf '*\n\n.*\n' > one.marks
    "$cli" "${GLIDER[@]}" --marks one.marks --set combine_only=1 -o sols.rle > /dev/null 2>&1
    [ "$("$check" 1 1 4 sols.rle "${GOLLY[@]}" | wc -l)" -eq 1 ] || fail "combine: the RLE solution"

    # --collect: every object of the run in one pattern that Golly opens; with --unique the
    # distinct ones; written when a limit ends the run early as well.
    while IFS='|' read -r name args entries; do
        read -r -a argv <<< "$args"
        rm -f "$name.rle" "$name.out"
        "$cli" "${P2[@]}" "${argv[@]}" -o "$name.out" --collect "$name.rle" 2> /dev/null
        expect_status "--collect $name" 0 $?
        "$check" collect "$name.rle" "${GOLLY[@]}" | sort > "$name.entries" ||
            fail "--collect $name: $(cat "$name.entries")"
        "$check" 0 0 2 "$name.out" | sort > "$name.objects"
        cmp -s "$name.entries" "$name.objects" || fail "--collect $name: entries differ from the objects"
        [ -z "$entries" ] || [ "$(wc -l < "$name.entries")" -eq "$entries" ] ||
            fail "--collect $name: $(wc -l < "$name.entries") entries, expected $entries"
    done <<'CASES'
every object|--all|86
distinct objects|--all --unique|5
object limit|--all --max-objects 7|7
time limit|--all --time-limit 0.001|
no objects|--all --max-calculations 1|0
CASES

    # RLE and plaintext marks: placed at a row and column, in one generation or all, dead cells
    # OFF or free (the saved state's grid, generation by generation: 0 OFF, 1 ON, 2 free).
    printf '#N tub\nx = 3, y = 3, rule = B3/S23\nbo$obo$bo!\n' > tub.rle
    printf '!Name: tub\n.O.\nO.O\n.O.\n' > tub.cells
    FREE="2 2 2 2 2"
    while IFS='|' read -r name args gen0 gen1; do
        read -r -a argv <<< "$args"
        read -r -a g0 <<< "$gen0"
        read -r -a g1 <<< "$gen1"
        "$cli" --rows 4 --cols 5 --period 2 "${argv[@]}" --max-calculations 1 --dump marks.qrd \
            > /dev/null 2> marks.err
        expect_status "marks $name" 0 $?
        rows=()
        for r in "${g0[@]}" "${g1[@]}"; do
            case $r in F) rows+=("$FREE") ;; *) rows+=("$(echo "$r" | sed 's/./& /g; s/ $//')") ;; esac
        done
        expect_grid "marks $name" marks.qrd "${rows[@]}"
    done <<'CASES'
rle at the corner|--marks tub.rle|01022 10122 01022 F|F F F F
plaintext at 2,3|--marks tub.cells --marks-at 2,3|F 22010 22101 22010|F F F F
rle dead cells free|--marks tub.rle --marks-at 2,2 --marks-dead free|F 22122 21212 22122|F F F F
rle in generation 1|--marks tub.rle --marks-gen 1 --marks-at 1,3|F F F F|22010 22101 22010 F
plaintext in every generation|--marks tub.cells --marks-gen all --marks-at 2,1|F 01022 10122 01022|F 01022 10122 01022
CASES
    # Marked in 5 x 5 at the top left, the glider search finds the one glider that starts there.
    printf '#N glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n' > glider.rle
    "$cli" "${GLIDER[@]}" --all --marks glider.rle -o marked.txt 2> /dev/null
    [ "$("$check" 1 1 4 marked.txt)" = ".*./..*/***/" ] || fail "rle marks: not the marked glider"
}

# Runs a search in pieces, each continuing the state the previous one saved, until it completes.
# run_in_pieces OUT ERR FIRST_ARGS... -- PIECE_ARGS...
run_in_pieces() {
    local out=$1 err=$2
    shift 2
    local first=() piece=()
    while [ "$1" != "--" ]; do first+=("$1"); shift; done
    shift
    piece=("$@")
    : > "$out"
    "$cli" "${first[@]}" "${piece[@]}" --dump pieces.qrd >> "$out" 2> "$err"
    local rc=$? runs=1
    while [ $rc -eq 0 ] && ! grep -q "Search completed" "$err" && [ $runs -lt 500 ]; do
        "$cli" --load pieces.qrd "${piece[@]}" --dump pieces.qrd >> "$out" 2> "$err"
        rc=$?
        runs=$((runs + 1))
    done
    [ $rc -eq 0 ] || fail "pieces ${piece[*]}: exit status $rc: $(cat "$err")"
}

run_resume_group() {
    "$cli" "${GLIDER[@]}" --all > whole.txt 2> /dev/null
    count_objects 1 1 4 whole.txt > /dev/null
    sort whole.txt.shapes > whole.sorted
    # One object per run, and a fixed number of calculations per run.
    for piece in "--max-objects 1" "--all --max-calculations 1500" "--all --time-limit 0.001"; do
        read -r -a piece_args <<< "$piece"
        run_in_pieces pieces.txt pieces.err "${GLIDER[@]}" -- "${piece_args[@]}"
        expect_text "pieces $piece" "Search completed:  20 objects found" pieces.err
        count_objects 1 1 4 pieces.txt > /dev/null
        sort pieces.txt.shapes | cmp -s - whole.sorted ||
            fail "pieces $piece: the objects differ from one whole run"
    done

    # The SAT back end in pieces: its states keep the patterns it reported, so each run finds
    # exactly the objects the runs before it did not.
    run_in_pieces sat_pieces.txt sat_pieces.err "${GLIDER[@]}" --engine sat -- --max-objects 3
    expect_text "SAT pieces" "Search completed:  20 objects found" sat_pieces.err
    count_objects 1 1 4 sat_pieces.txt > /dev/null
    sort sat_pieces.txt.shapes | cmp -s - whole.sorted ||
        fail "SAT pieces: the objects differ from one whole run"

    # A completed search saved and loaded reports its completion again.
    "$cli" --load pieces.qrd > /dev/null 2> done.err
    expect_status "completed state" 0 $?
    expect_text "completed state" "Search completed:  20 objects found" done.err

    # A combine search in pieces combines the same cells as in one run.
    "$cli" "${GLIDER[@]}" --set combine_only=1 --output /dev/null > combine.whole 2> combine.err
    expect_status "combine whole" 0 $?
    run_in_pieces combine.pieces combine.pieces.err "${GLIDER[@]}" --set combine_only=1 -- \
        --output /dev/null --max-calculations 1500
    grep "Search completed" combine.err > a.txt
    grep "Search completed" combine.pieces.err > b.txt
    cmp -s a.txt b.txt || fail "combine in pieces: '$(cat b.txt)' instead of '$(cat a.txt)'"
    cmp -s combine.whole combine.pieces || fail "combine in pieces: another combination"
}

run_errors_group() {
    "$cli" "${GLIDER[@]}" --max-calculations 100 --dump good.qrd > /dev/null 2>&1
    printf '*..\n..#\n' > badchar.marks
    printf '...\n...\n...\n...\n...\n...\n' > tall.marks
    printf '*..\n...\n...\n' > lonely.marks
    printf 'x = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n' > glider.rle
    printf 'x = 3, y = 3\nbo$2bo$3q!\n' > badchar.rle
    printf 'x = 3, y = 2\nbo$2bo$3o!\n' > tall.rle
    printf '!a comment\n.O.\n..Z\n' > badchar.cells
    printf '*..\n' > where.marks
    rm -f pipe.fifo && mkfifo pipe.fifo
    mkdir -p a_folder
    "$cli" "${GLIDER[@]}" --engine sat --dump sat.qrd > /dev/null 2>&1
    printf '.X?\n' > excluded.marks
    # A pending object whose cells are not all known yet is not an object.
    sed '2s/^P [0-9-]*/P 4/' good.qrd > pending.qrd && reseal pending.qrd
    # status | stderr text | arguments
    while IFS='|' read -r want text args; do
        read -r -a argv <<< "$args"
        # A run that hangs (a device or FIFO read without end) fails here instead of blocking.
        timeout -k 10 120 "$cli" "${argv[@]}" > /dev/null 2> case.err < /dev/null
        rc=$?
        expect_status "$args" "$want" $rc
        expect_text "$args" "$text" case.err
    done <<'CASES'
2|unknown option '--bogus'|--bogus
2|--rows: 'five' is not a whole number (1..32766)|--rows five
1|cells over 30000 generations needs|--rows 30000 --cols 30000 --period 30000
1|is too far for a box of 400 rows|--rows 400 --cols 400 --period 1 --set near_distance=300
2|--rows needs a value|--rows
2|cannot be used with --load|--load good.qrd --rows 5
2|cannot be used with --load|--load good.qrd --set max_on_gen0=3
2|no integer setting is called 'nosuch'|--set nosuch=1
2|use --all or --max-objects|--set stop_on_object=0
2|--max-objects does not apply|--set combine_only=1 --max-objects 3
2|--dump-interval needs --dump|--dump-interval 5
2|unknown symmetry 'star'|--symmetry star
2|unknown transform 'twist'|--transform twist
2|quorvex-cli: --rule: "xyz" is no rule: a rule names its births with B|--rule xyz
2|quorvex-cli: --rule: B9: a neighbour count goes from 0 to 8|--rule B9/S23
1|quorvex-cli: The rule B2/S34H is not symmetric|--rule B2/S34H --symmetry mirror-x
1|not symmetric under the Mirror-X symmetry|--rule B2/S34H --symmetry mirror-x
1|not symmetric under the Rotate 90 transform|--rows 5 --cols 5 --rule B2/S34H --transform rot90
2|--format: choose text, rle, cells, jsonl, svg, png, gif, not 'jpeg'|--format jpeg
2|--collect needs a file of its own|--output a.rle --collect a.rle
2|--marks-at needs --marks FILE|--marks-at 2,2
2|--marks-at needs ROW,COL|--marks glider.rle --marks-at 0,2
2|--marks-at needs ROW,COL|--marks glider.rle --marks-at 2
2|--marks-gen needs a generation from 0 to 32766 or all, not 'x'|--marks glider.rle --marks-gen x
2|--marks-dead: choose off or free, not 'none'|--marks glider.rle --marks-dead none
2|cannot be used with --load|--load good.qrd --marks-at 1,1
1|glider.rle: the pattern of 3 rows and 3 columns placed at row 3, column 4 does not fit the search area of 4 rows and 5 columns|--rows 4 --cols 5 --marks glider.rle --marks-at 3,4
1|glider.rle: generation 2 is outside the period 2|--rows 4 --cols 5 --period 2 --marks glider.rle --marks-gen 2
1|badchar.rle:2:9: unexpected character 'q' in the RLE data|--rows 5 --cols 5 --marks badchar.rle
1|tall.rle:2:9: more rows than y = 2|--rows 5 --cols 5 --marks tall.rle
1|badchar.cells:3:3: unexpected character 'Z' in a pattern row|--rows 5 --cols 5 --marks badchar.cells
1|where.marks: --marks-at places an RLE or plaintext pattern|--rows 5 --cols 5 --marks where.marks --marks-at 2,2
1|Cannot create|--rows 5 --cols 5 --period 4 --dx 1 --dy 1 --collect no/such/folder/c.rle
1|badchar.marks:2:3: unknown mark '#'|--rows 3 --cols 3 --marks badchar.marks
1|more than 5 rows in generation 0|--rows 5 --cols 3 --period 1 --marks tall.marks
1|Inconsistent|--rows 3 --cols 3 --period 1 --marks lonely.marks
1|Cannot read the marks file|--marks missing.marks
1|Cannot open state file|--load missing.qrd
1|Cannot create|--output no/such/folder/out.txt
1|Cannot create|--rows 5 --cols 5 --period 4 --dx 1 --dy 1 --dump no/such/folder/d.qrd
1|is not a regular file|--load /dev/zero
1|is not a regular file|--load pipe.fifo
1|is not a regular file|--load a_folder
1|not a regular file|--rows 3 --cols 3 --marks /dev/zero
1|not a regular file|--rows 3 --cols 3 --marks pipe.fifo
1|not a complete object|--load pending.qrd
2|not settable here, it is derived from --dx|--set wrap_col_shift=1
2|--set symmetry: choose 0 to 9 (or use --symmetry NAME)|--set symmetry=10
2|--engine: unknown engine 'magic'|--engine magic
2|cannot be used with --load|--load good.qrd --engine sat
2|the SAT back end runs without them|--engine sat --threads 2
2|the SAT back end runs without them|--engine portfolio --split 4 --split-prefix a_folder/p
1|Cannot search with the SAT back end: the SAT back end does not combine solutions|--engine sat --set combine_only=1
1|cannot leave excluded cells unknown|--rows 2 --cols 3 --period 3 --marks excluded.marks --engine portfolio
1|continue it without --threads and --split|--load sat.qrd --threads 2
CASES

    # A state file that cannot be written is found out before the search, as --output is.
    for target in a_folder no/such/folder/d.qrd; do
        "$cli" "${GLIDER[@]}" --all -o before.txt --dump $target > /dev/null 2> before.err
        expect_status "--dump $target" 1 $?
        expect_text "--dump $target" "Cannot create" before.err
        [ -s before.txt ] && fail "--dump $target: the search ran before the state was refused"
    done

    # A periodic save that keeps failing is reported once, not at every interval (no file may
    # grow, so every save fails; the messages go through a pipe); the final save reports its own.
    ( trap '' XFSZ; ulimit -f 0; exec "$cli" "${GLIDER[@]}" --all -o /dev/null \
        --dump periodic.qrd --dump-interval 100 2>&1 > /dev/null ) | cat > periodic.err
    expect_status "failing periodic save" 1 "${PIPESTATUS[0]}"
    expect_text "failing periodic save" "Search completed:  20 objects found" periodic.err
    [ "$(grep -c "Error writing" periodic.err)" -eq 2 ] ||
        fail "failing periodic save: $(grep -c "Error writing" periodic.err) reports, expected 2"

    # A counter a step from overflowing in a state file is refused.
    sed '2s/^\(P\( [0-9-]*\)\{37\}\) [0-9-]*/\1 2147483647/' good.qrd > counter.qrd
    reseal counter.qrd
    "$cli" --load counter.qrd > /dev/null 2> counter.err
    expect_status "counter at the limit" 1 $?
    expect_text "counter at the limit" "Parameter solutions_found out of range" counter.err

    # An object that cannot be written is not lost: the saved state reports it again.
    "$cli" "${GLIDER[@]}" --output /dev/full --dump full.qrd > /dev/null 2> full.err
    expect_status "full disk" 1 $?
    expect_text "full disk" "Error writing" full.err
    "$cli" --load full.qrd > again.txt 2> /dev/null
    "$cli" "${GLIDER[@]}" > first.txt 2> /dev/null
    cmp -s again.txt first.txt || fail "full disk: the state does not give the unwritten object"

    # A damaged state gives the reader's message and status 1, never a crash.
    printf 'V 101\n' > v101.qrd
    head -c 3000 /dev/urandom > noise.qrd
    { sed -n 1p good.qrd; echo "P 0 10 10"; sed -n '3,$p' good.qrd; } > shortp.qrd
    reseal shortp.qrd
    # The same edits without a fresh seal are damage, whatever the lines say.
    sed '2s/^P [0-9-]*/P 4/' good.qrd > unsealed_edit.qrd
    sed 's/^S \(.*\) [01] [01] \.$/S 999 999 99 1 1 ./' good.qrd > farcells.qrd
    for f in v101 noise shortp farcells unsealed_edit; do
        "$cli" --load $f.qrd > /dev/null 2> $f.err
        expect_status "damaged $f" 1 $?
    done
    expect_text "version" "Incorrect version of the dump file: expected 103, found 101" v101.err
    expect_text "short P line" "line 2: the parameter line holds 43 whole numbers" shortp.err
    expect_text "edited state" "is damaged: the checksum on line" unsealed_edit.err
    # A state of the version before, without a checksum, loads with one note, on one thread or
    # on several.
    { echo "V 102"; sed -e 1d -e '/^C /d' good.qrd; } > old.qrd
    for threads in "" "--threads 2"; do
        "$cli" --load old.qrd $threads --max-calculations 100 > /dev/null 2> old.err
        expect_status "unsealed state $threads" 0 $?
        [ "$(grep -c 'has no checksum (an earlier version wrote it)' old.err)" -eq 1 ] ||
            fail "unsealed state $threads: $(cat old.err)"
    done
    lines=$(wc -l < good.qrd)
    for n in $(seq 0 $((lines - 1))); do
        head -n "$n" good.qrd > cut.qrd
        "$cli" --load cut.qrd --max-calculations 100 > /dev/null 2> cut.err
        rc=$?
        [ $rc -eq 1 ] || fail "state cut after $n lines: exit status $rc"
    done
}

# Paths: what a save, an output and a role may be given. Every case works in the test's own
# folder; the device is made there (a node of the null device, or a link to /dev/null when the
# test may not make one) so that a save that wrongly replaced it replaces nothing of the system's.
run_paths_group() {
    mkfifo pipe.fifo stall.fifo
    mknod dev.null c 1 3 2> /dev/null || ln -s /dev/null dev.null
    ln -s /dev/full full.link
    printf 'previous\n' > regular.qrd && ln -s regular.qrd link.qrd
    ln -s pipe.fifo fifo.link
    mkdir a_folder
    local have_socket=0
    if command -v python3 > /dev/null &&
        python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' sock; then
        have_socket=1
    fi
    local l249 l255 l256
    l249=$(printf 'a%.0s' $(seq 245)).qrd
    l255=$(printf 'b%.0s' $(seq 251)).qrd
    l256=$(printf 'c%.0s' $(seq 252)).qrd
    # Saves and outputs: option | name | status | stderr text. A save replaces only a regular file
    # (or makes one); anything else is refused before the search starts and left as it was.
    while IFS='|' read -r option name want text; do
        [ "$name" = sock ] && [ $have_socket -eq 0 ] && continue
        local kind
        kind=$(stat -L -c %F "$name" 2> /dev/null)
        rm -f before.txt
        timeout -k 5 60 "$cli" "${GLIDER[@]}" --all -o before.txt $option "$name" \
            > /dev/null 2> case.err < /dev/null
        rc=$?
        expect_status "$option $name" "$want" $rc
        expect_text "$option ${name:0:20}" "$text" case.err
        if [ "$want" -ne 0 ]; then
            [ -s before.txt ] && fail "$option $name: the search ran before the refusal"
            [ "$(stat -L -c %F "$name" 2> /dev/null)" = "$kind" ] ||
                fail "$option $name: '$kind' became '$(stat -L -c %F "$name" 2> /dev/null)'"
        fi
    done << CASES
--dump|dev.null|1|Cannot create “dev.null”: it is a device
--dump|full.link|1|Cannot create “full.link”: it is a device
--dump|pipe.fifo|1|Cannot create “pipe.fifo”: it is a FIFO (a named pipe)
--dump|fifo.link|1|it is a FIFO (a named pipe)
--dump|sock|1|Cannot create “sock”: it is a socket
--dump|a_folder|1|Cannot create “a_folder”: it is a folder
--collect|dev.null|1|it is a device
--collect|pipe.fifo|1|it is a FIFO (a named pipe)
--collect|sock|1|it is a socket
--collect|a_folder|1|it is a folder
--dump|$l256|1|File name too long
--collect|$l256|1|File name too long
--dump|link.qrd|0|State saved to link.qrd
--dump|$l249|0|State saved to $l249
--dump|$l255|0|State saved to $l255
--collect|$l255|0|Search completed:  20 objects found
--output|pipe.fifo|1|Cannot create “pipe.fifo”: it is a FIFO (a named pipe) with no reader
--output|sock|1|Cannot create “sock”: it is a socket
--output|dev.null|0|Search completed:  20 objects found
CASES
    timeout -k 5 60 "$cli" ships --speed c/2 --width 7 -o pipe.fifo > /dev/null 2> case.err
    expect_status "ships -o FIFO without a reader" 1 $?
    expect_text "ships -o FIFO" "it is a FIFO (a named pipe) with no reader" case.err
    [ -L link.qrd ] && head -n 1 regular.qrd | grep -qx 'V 103' ||
        fail "--dump through a link: the link was replaced or its file not written"
    "$check" collect "$l255" > /dev/null || fail "--collect with a 255-character name"
    ! ls | grep -qE '\.[A-Za-z0-9]{6}$' || fail "a temporary was left: $(ls | grep -E '\.[A-Za-z0-9]{6}$')"

    # What --dump wrote under the longest name, --load reads back, however long its path.
    "$cli" "${GLIDER[@]}" --max-objects 3 --dump "$l255" > long.txt 2> /dev/null
    expect_status "--dump, 255 characters" 0 $?
    "$cli" --load "$PWD/$l255" --all >> long.txt 2> long.err
    expect_status "--load of ${#PWD} + 256 characters" 0 $?
    expect_text "--load, long path" "Search completed:  20 objects found" long.err
    [ "$(count_objects 1 1 4 long.txt)" -eq 20 ] || fail "long names: not the 20 gliders"

    # A name that is not UTF-8 is the name written and read back.
    "$cli" "${GLIDER[@]}" --max-objects 1 --dump $'state-\xff.qrd' > /dev/null 2>&1
    [ -f $'state-\xff.qrd' ] || fail "--dump of a name that is not UTF-8: $(ls | grep state-)"
    "$cli" --load $'state-\xff.qrd' --max-objects 1 > /dev/null 2>&1
    expect_status "--load of a name that is not UTF-8" 0 $?

    # --output and --rule of any length: a path far past the 79 characters they once had, a
    # rule text of 306 (blanks are part of no rule).
    local long_out
    long_out="$PWD/out-$(printf 'o%.0s' {1..200}).txt"
    "$cli" "${GLIDER[@]}" --all -o "$long_out" --rule "B3/S23$(printf '%300s' '')" \
        > /dev/null 2> long_out.err
    expect_status "--output of ${#long_out} characters, a rule of 306" 0 $?
    [ "$(count_objects 1 1 4 "$long_out")" -eq 20 ] || fail "--output, long path: not the 20 gliders"

    # A FIFO output with a reader gets the objects.
    exec 3<> pipe.fifo
    cat pipe.fifo > from_fifo.txt 3>&- &
    local reader=$!
    "$cli" "${GLIDER[@]}" --all -o pipe.fifo > /dev/null 2> fifo.err
    expect_status "FIFO output with a reader" 0 $?
    exec 3>&-
    wait $reader
    [ "$(count_objects 1 1 4 from_fifo.txt)" -eq 20 ] || fail "FIFO output: not the 20 gliders"
    # A signal ends a run blocked on an output that is not read with the signal's own status.
    exec 4<> stall.fifo
    set -m
    "$cli" --rows 12 --cols 12 --period 2 --all -o stall.fifo > /dev/null 2> stall.err 4>&- &
    local pid=$!
    for _ in $(seq 1 1200); do
        grep -q pipe_write "/proc/$pid/wchan" 2> /dev/null && break
        sleep 0.05
    done
    kill -s TERM $pid
    wait $pid
    expect_status "SIGTERM while blocked on a FIFO" 143 $?
    set +m
    exec 4>&-

    # Two roles on one file, however spelt or linked, are refused before anything is written.
    printf 'keep\n' > z.txt
    ln -s z.txt zlink.txt
    ln z.txt zhard.txt
    mkdir -p sub
    printf 'x = 1, y = 1\no!\n' > m.rle
    "$cli" "${GLIDER[@]}" --max-objects 1 --dump s.qrd > /dev/null 2>&1
    while IFS='|' read -r text args; do
        read -r -a argv <<< "$args"
        "$cli" "${argv[@]}" > /dev/null 2> role.err
        expect_status "$args" 2 $?
        expect_text "$args" "$text" role.err
    done << 'CASES'
--dump needs a file of its own, not the one of --output|-o z.txt --dump z.txt
--dump needs a file of its own, not the one of --output|-o z.txt --dump ./z.txt
--dump needs a file of its own, not the one of --output|-o zlink.txt --dump z.txt
--dump needs a file of its own, not the one of --output|-o zhard.txt --dump z.txt
--dump needs a file of its own, not the one of --output|-o new.txt --dump sub/../new.txt
--collect needs a file of its own, not the one of --output|-o sub/../z.txt --collect z.txt
--collect needs a file of its own, not the one of --dump|--dump c.rle --collect ./c.rle
--marks needs a file of its own, not the one of --output|--rows 3 --cols 3 --marks m.rle -o m.rle
--load needs a file of its own, not the one of --output|--load s.qrd -o ./s.qrd
--load needs a file of its own, not the one of --collect|--load s.qrd --collect s.qrd
CASES
    [ "$(cat z.txt)" = keep ] || fail "two roles: z.txt changed"
    "$cli" "${GLIDER[@]}" --max-objects 1 --dump z2.txt > z2.txt 2> stdout_role.err
    expect_status "--dump to standard output's file" 2 $?
    expect_text "--dump to standard output's file" "not the one of --output (standard output)" \
        stdout_role.err
    "$cli" --load s.qrd --max-objects 1 --dump s.qrd > /dev/null 2> in_place.err
    expect_status "--load and --dump of one file" 0 $?

    # --split --force replaces pieces of an earlier split, never a file only named like one.
    local spaceships=(--rows 9 --cols 8 --period 4 --dx 2)
    mkdir split
    "$cli" "${spaceships[@]}" --split 3 --split-prefix split/p > /dev/null 2>&1
    expect_status "split in 3" 0 $?
    printf 'precious\n' > split/p-0004.qrd
    "$cli" "${spaceships[@]}" --split 1 --split-prefix split/p --force > /dev/null 2> force.err
    expect_status "--force over a file named like a piece" 1 $?
    expect_text "--force" "split/p-0004.qrd is named like a piece but is not a state file" force.err
    [ "$(cat split/p-0004.qrd)" = precious ] || fail "--force: a file named like a piece changed"
    [ "$(ls split/*.qrd | wc -l)" -eq 4 ] || fail "--force refused: $(ls split)"
    rm split/p-0004.qrd
    "$cli" "${spaceships[@]}" --split 1 --split-prefix split/p --force > /dev/null 2> force.err
    expect_status "--force over pieces" 0 $?
    # The pieces and their list (p.pieces).
    [ "$(ls split | tr '\n' ' ')" = "p-0001.qrd p.pieces " ] ||
        fail "--force: $(ls split) instead of one piece and its list"
}

run_stop_group() {
    set -m # background jobs get their own process group and keep SIGINT
    for sig in INT TERM; do
        rm -f stop.qrd
        "$cli" "${ENDLESS[@]}" --dump stop.qrd --dump-interval 200 > /dev/null 2> stop.err &
        pid=$!
        wait_for_file stop.qrd || fail "SIG$sig: no periodic state written"
        kill -s $sig $pid
        wait $pid
        rc=$?
        want=$([ $sig = INT ] && echo 130 || echo 143)
        expect_status "SIG$sig" "$want" $rc
        expect_text "SIG$sig" "Search interrupted." stop.err
        "$cli" --load stop.qrd --all --max-calculations 200 > /dev/null 2> load.err
        expect_status "SIG$sig state loads" 0 $?
    done
    # Stopped by Ctrl+C, the run still writes its collection of the objects it wrote.
    rm -f stop.qrd
    "$cli" --rows 12 --cols 12 --period 2 --all --dump stop.qrd --dump-interval 200 -o stopped.rle --collect stopped-all.rle > /dev/null 2> stop.err &
    pid=$!
    wait_for_file stop.qrd || fail "collect on SIGINT: no periodic state written"
    kill -s INT $pid
    wait $pid
    expect_status "collect on SIGINT" 130 $?
    "$check" collect stopped-all.rle | sort > stopped.entries || fail "collect on SIGINT: the file"
    "$check" 0 0 2 stopped.rle | sort | cmp -s - stopped.entries ||
        fail "collect on SIGINT: the collection is not the objects written"
    "$cli" "${ENDLESS[@]}" --time-limit 0.2 > /dev/null 2> time.err
    expect_status "time limit" 0 $?
    expect_text "time limit" "Search stopped at the time limit." time.err
    # The progress line comes on its own clock while a search runs, on the search loop's thread
    # and on threads of a threaded run.
    for threads in "" "--threads 2"; do
        # shellcheck disable=SC2086
        "$cli" "${ENDLESS[@]}" $threads --progress > /dev/null 2> progress.err &
        pid=$!
        for _ in $(seq 1 1200); do
            grep -q '^[0-9]* calculations, [0-9]*/s, [0-9]* objects*, [0-9]* of 30 columns$' progress.err && break
            sleep 0.05
        done
        kill -s INT $pid
        wait $pid
        expect_status "progress ${threads:-one thread}" 130 $?
        grep -q '^[0-9]* calculations, [0-9]*/s, [0-9]* objects*, [0-9]* of 30 columns$' progress.err ||
            fail "progress ${threads:-one thread}: no progress line"
    done
}

run_ships_group() {
    # The three xWSS are every glide-reflective c/2 ship 7 wide; object_check runs each one.
    "$cli" ships --speed c/2 --glide --width 7 --all -o xwss.rle 2> xwss.err
    expect_status "xWSS" 0 $?
    expect_text "xWSS" "Search completed: 3 ships of speed c/2, width 7 and glide reflection." xwss.err
    [ "$(count_objects 0 -2 4 xwss.rle)" -eq 3 ] || fail "xWSS: not 3 ships that move"
    # The first c/3 ship of even symmetry 12 wide, as JSON lines with its apgcode.
    "$cli" ships --speed c/3 --width 12 --symmetry even --format jsonl > c3.jsonl 2> c3.err
    expect_status "c/3 first" 0 $?
    expect_text "c/3 first" '"apgcode":"xq3_3u0228mc53bgzof0882d6koq1"' c3.jsonl
    "$cli" ships --speed c/3 --width 8 > none.rle 2> none.err
    expect_status "no c/3 ship" 0 $?
    expect_text "no c/3 ship" "No spaceship of speed c/3, width 8 and no symmetry exists at any length." none.err
    [ ! -s none.rle ] || fail "no c/3 ship: something was written"
    # status | stderr text | arguments
    while IFS='|' read -r want text args; do
        read -r -a argv <<< "$args"
        timeout -k 10 120 "$cli" ships "${argv[@]}" > /dev/null 2> case.err < /dev/null
        expect_status "ships $args" "$want" $?
        expect_text "ships $args" "$text" case.err
    done <<'CASES'
2|--width is required|--speed c/4
2|write the speed as c/p or kc/p|--speed fast --width 7
2|only speeds in lowest terms|--speed 2c/4 --width 7
2|below c|--speed c/1 --width 7
2|the width must be 1..60|--speed c/4 --width 0
2|odd symmetry needs an odd width|--speed c/4 --width 8 --symmetry odd
2|choose none, odd, even or gutter|--speed c/4 --width 8 --symmetry mirror
2|glide-reflective ship has no mirror symmetry|--speed c/2 --width 7 --symmetry odd --glide
2|--rule|--speed c/2 --width 7 --rule B3/S23x
2|writes rle, cells, jsonl, svg, png or gif, not 'text'|--speed c/2 --width 7 --format text
2|--split and --split-prefix go together|--speed c/4 --width 13 --split 4
2|--split needs a whole number of pieces|--speed c/4 --width 13 --split 0 --split-prefix pc
2|the pieces are the saved search|--speed c/4 --width 13 --split 4 --split-prefix pc --dump d.qrs
2|--force goes with --split|--speed c/4 --width 13 --force
2|--save-every needs --dump FILE|--speed c/4 --width 13 --save-every 1m
2|--save-every needs a duration|--speed c/4 --width 13 --dump d.qrs --save-every soon
1|does not exist|--speed c/4 --width 13 --split 4 --split-prefix no-folder/pc
CASES
    # From a given back: the c/3 ship 12 wide ends with these rows in one of its generations.
    printf '.O........O.\n.....OO.....\n' > back.cells
    "$cli" ships --speed c/3 --width 12 --symmetry even --back back.cells --summary > back.rle 2> back.err
    expect_status "ships --back" 0 $?
    expect_text "ships --back" "xq3_3u0228mc53bgzof0882d6koq1: spaceship" back.err
    [ "$(count_objects 0 -1 3 back.rle)" -eq 1 ] || fail "ships --back: not one ship that moves"
    printf 'OOOOOOOOOOOO\n' > full.cells
    "$cli" ships --speed c/3 --width 12 --symmetry even --back full.cells > /dev/null 2> back.err
    expect_status "ships --back none" 0 $?
    expect_text "ships --back none" "No spaceship of speed c/3, width 12 and even symmetry ends with the back given." back.err
    "$cli" ships --speed c/3 --width 12 --symmetry even --back back.cells --front back.cells > /dev/null 2> back.err
    expect_status "ships --back --front" 2 $?
    expect_text "ships --back --front" "a front and a back cannot both be given" back.err
    # A run that wrote a ship after its state was saved (one that saves no state): going on from
    # that state without committing the output (no --dump) finds the ship again and does not
    # write it twice. (A run with --dump refuses that tail: exactly_once_tests.sh.)
    rm -f again.qrs again.rle
    "$cli" ships --speed c/2 --glide --width 7 --all --max-objects 1 --dump again.qrs -o again.rle 2> /dev/null
    "$cli" ships --load again.qrs --max-objects 1 -o again.rle 2> /dev/null
    "$cli" ships --load again.qrs -o again.rle 2> again.err
    expect_status "ships found again" 0 $?
    expect_text "ships found again" "1 ship was found again that \"again.rle\" held already" again.err
    [ "$(grep -c '^#C apgcode: ' again.rle)" -eq 3 ] || fail "ships found again: not 3 ships in the output"
    [ "$(grep '^#C apgcode: ' again.rle | sort -u | wc -l)" -eq 3 ] || fail "ships found again: a ship written twice"
    # Saved by wall time while the run goes on: killed, it goes on from the state saved.
    rm -f timed.qrs
    "$cli" ships --speed c/4 --width 20 --dump timed.qrs --save-every 0.2s > /dev/null 2>&1 &
    pid=$!
    wait_for_file timed.qrs || fail "ships --save-every: no state saved while the run went on"
    kill -9 $pid
    wait $pid 2> /dev/null
    set -m
    "$cli" ships --load timed.qrs --dump timed.qrs --save-every 0 --progress > /dev/null 2> timed.err &
    pid=$!
    wait_for_file timed.err || fail "ships --load after a kill: no progress line"
    kill -s INT $pid
    wait $pid
    rc=$?
    set +m
    [ $rc -eq 130 ] || [ $rc -eq 0 ] || fail "ships --load after a kill: exit status $rc: $(cat timed.err)"
    # Split into pieces part way, each piece run on its own: every c/4 ship 13 wide once or more
    # across them, none missing, and each piece ends with its own words.
    mkdir -p split
    "$cli" ships --speed c/4 --width 13 --symmetry odd --all --split 3 --split-prefix split/c4 -o split/split.jsonl 2> split.err
    expect_status "ships split" 0 $?
    expect_text "ships split" "Wrote 3 pieces: split/c4-0001.qrs ... split/c4-0003.qrs" split.err
    for piece in split/c4-000[123].qrs; do
        "$cli" ships --load "$piece" -o "$piece.jsonl" 2> piece.err
        expect_status "ships piece $piece" 0 $?
        grep -q -e "Piece [123] of 3 ended without" -e "Search completed" piece.err || fail "ships piece $piece: $(cat piece.err)"
    done
    [ "$(cat split/*.jsonl | grep -o '"apgcode":"[^"]*"' | sort -u | wc -l)" -eq 27 ] || fail "ships split: not the 27 ships of the whole search"
    "$cli" ships --speed c/4 --width 13 --symmetry odd --all --split 2 --split-prefix split/c4 > /dev/null 2> case.err
    expect_status "ships split again" 1 $?
    expect_text "ships split again" "pieces of this prefix exist already" case.err
    "$cli" ships --speed c/4 --width 13 --symmetry odd --all --split 2 --split-prefix split/c4 --force > /dev/null 2> case.err
    expect_status "ships split --force" 0 $?
    [ ! -e split/c4-0003.qrs ] || fail "ships split --force: the third piece of the earlier split is left"
    rm -rf split
    # Stopped after each ship and continued from its saved state: the same ships, none twice.
    rm -f go-on.qrs go-on.rle
    "$cli" ships --speed c/2 --glide --width 7 --all --max-objects 1 --dump go-on.qrs -o go-on.rle 2> /dev/null
    expect_status "ships first piece" 0 $?
    for _ in 1 2 3 4; do
        "$cli" ships --load go-on.qrs --max-objects 1 --dump go-on.qrs -o go-on.rle 2> go-on.err
        expect_status "ships continued" 0 $?
    done
    expect_text "ships continued" "Search completed: 3 ships" go-on.err
    [ "$(count_objects 0 -2 4 go-on.rle)" -eq 3 ] || fail "ships continued: not the 3 xWSS"
    "$cli" ships --load go-on.qrs --width 9 > /dev/null 2> case.err
    expect_status "ships --load with a question" 2 $?
    expect_text "ships --load with a question" "cannot be used with --load" case.err
    "$cli" ships --speed c/2 --width 7 --dump same.rle -o same.rle > /dev/null 2> case.err
    expect_status "ships one file two roles" 2 $?
    expect_text "ships one file two roles" "--dump needs a file of its own" case.err
    rm -f wait.fifo && mkfifo wait.fifo
    timeout -k 5 60 "$cli" ships --load wait.fifo > /dev/null 2> case.err
    expect_status "ships --load FIFO" 1 $?
    expect_text "ships --load FIFO" "not a regular file" case.err
    timeout -k 5 60 "$cli" ships --speed c/2 --width 7 --dump wait.fifo > /dev/null 2> case.err
    expect_status "ships --dump FIFO" 1 $?
    head -c 100 go-on.qrs > cut.qrs
    "$cli" ships --load cut.qrs > /dev/null 2> case.err
    expect_status "ships damaged state" 1 $?
    expect_text "ships damaged state" "not a whole ship search state" case.err
    # Ctrl+C ends a long search with the signal's status.
    set -m
    "$cli" ships --speed c/4 --width 20 --progress > /dev/null 2> long.err &
    pid=$!
    wait_for_file long.err || fail "ships SIGINT: no progress line"
    kill -s INT $pid
    wait $pid
    expect_status "ships SIGINT" 130 $?
    expect_text "ships SIGINT" "Search interrupted." long.err
    set +m
}

run_input_group() {
    # Marks from standard input, piped or redirected, as a pattern or as the marks text: the
    # glider search of a 5 x 5 box finds the one glider marked at its top left.
    printf '#N glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n' > glider.rle
    printf '.*.\n..*\n***\n' > glider.marks
    printf '#Life 1.06\n0 -1\n1 0\n-1 1\n0 1\n1 1\n' > glider.lif
    printf '[M2] (golly 3.3)\n#R B3/S23\n$$$$$$$.*$\n$$$$$$$..*$\n$$$$$$$***$\n.*$..*$***$\n4 0 0 0 4\n' > glider.mc
    while IFS='|' read -r name how file; do
        rm -f marked.txt
        case $how in
        pipe) cat "$file" | "$cli" "${GLIDER[@]}" --all --marks - -o marked.txt 2> marked.err ;;
        redirect) "$cli" "${GLIDER[@]}" --all --marks /dev/stdin -o marked.txt < "$file" 2> marked.err ;;
        file) "$cli" "${GLIDER[@]}" --all --marks "$file" -o marked.txt 2> marked.err ;;
        esac
        expect_status "marks $name" 0 $?
        [ "$("$check" 1 1 4 marked.txt)" = ".*./..*/***/" ] || fail "marks $name: not the marked glider"
    done <<'CASES'
rle piped to -|pipe|glider.rle
marks text piped to -|pipe|glider.marks
rle from /dev/stdin|redirect|glider.rle
Life 1.06|file|glider.lif
Life 1.06 piped|pipe|glider.lif
macrocell|file|glider.mc
CASES
    "$cli" "${GLIDER[@]}" --marks - < /dev/null > /dev/null 2> empty.err
    expect_status "marks from an empty standard input" 0 $?
    # A bad pattern on standard input is named as such.
    printf 'x = 3, y = 3\nbq!\n' | "$cli" "${GLIDER[@]}" --marks - > /dev/null 2> bad.err
    expect_status "bad marks on standard input" 1 $?
    expect_text "bad marks on standard input" "standard input:2:2: unexpected character 'q'" bad.err

    # The rule of an RLE marks file is searched with when --rule is not given, and the same rule
    # in another spelling is no clash; another rule is refused. B3/S23-a has 83 still lifes
    # around a tub marked in a 6 x 6 box, Life 84.
    printf 'x = 3, y = 3, rule = B3/S23-a\nbo$obo$bo!\n' > tub-a.rle
    printf 'x = 3, y = 3\nbo$obo$bo!\n' > tub.rle
    TUB=(--rows 6 --cols 6 --period 1 --all --marks-dead free --marks-at 2,2)
    "$cli" "${TUB[@]}" --marks tub-a.rle -o rule-own.jsonl 2> rule-own.err
    expect_status "the pattern's rule" 0 $?
    expect_text "the pattern's rule" "searching with the rule of the pattern in tub-a.rle: B3/S23-a" rule-own.err
    expect_text "the pattern's rule" "Search completed:  83 objects found" rule-own.err
    grep -q '"rule":"B3/S23-a"' rule-own.jsonl || fail "the pattern's rule: the objects' rule $(head -c 200 rule-own.jsonl)"
    "$cli" "${TUB[@]}" --marks tub-a.rle --rule b3s23-a -o rule-given.jsonl 2> /dev/null
    expect_status "the pattern's rule given again" 0 $?
    cmp -s rule-own.jsonl rule-given.jsonl || fail "the pattern's rule: not the objects of --rule B3/S23-a"
    "$cli" "${TUB[@]}" --marks tub.rle > /dev/null 2> life.err
    expect_text "a pattern without a rule" "Search completed:  84 objects found" life.err
    grep -q "searching with the rule" life.err && fail "a pattern without a rule: a note on its rule"
    "$cli" "${TUB[@]}" --marks tub-a.rle --rule B3/S23 > /dev/null 2> clash.err
    expect_status "a rule clash" 1 $?
    expect_text "a rule clash" "tub-a.rle: the pattern is of rule B3/S23-a, but --rule is B3/S23" clash.err
    printf 'x = 1, y = 1, rule = B0/S\no!\n' > b0.rle
    "$cli" "${P2[@]}" --marks b0.rle > /dev/null 2> b0.err
    expect_status "a pattern rule that cannot be searched" 1 $?
    expect_text "a pattern rule that cannot be searched" "b0.rle: the pattern's rule 'B0/S' cannot be searched" b0.err

    # --overwrite replaces what the output file held; without it a run appends.
    for run in 1 2; do "$cli" "${GLIDER[@]}" --all -o appended.txt 2> /dev/null; done
    [ "$(count_objects 1 1 4 appended.txt)" -eq 40 ] || fail "--output: two runs did not append"
    ln -sf appended.txt link.txt
    "$cli" "${GLIDER[@]}" --all -o link.txt --overwrite 2> /dev/null
    expect_status "--overwrite" 0 $?
    [ "$(count_objects 1 1 4 appended.txt)" -eq 20 ] || fail "--overwrite: not one run's 20 gliders"
    [ -L link.txt ] || fail "--overwrite: the link is no longer a link"
    "$cli" "${GLIDER[@]}" --overwrite > /dev/null 2> overwrite.err
    expect_status "--overwrite without --output" 2 $?
    expect_text "--overwrite without --output" "--overwrite needs --output FILE" overwrite.err

    # The census's symmetry names search as the symmetry they name in a box of that parity.
    # census name | box | the same search in this program's names
    while IFS='|' read -r census box same; do
        read -r -a b <<< "$box"
        "$cli" "${b[@]}" --period 1 --all --symmetry "$census" -o census.txt 2> /dev/null
        expect_status "--symmetry $census" 0 $?
        "$cli" "${b[@]}" --period 1 --all --symmetry "$same" -o same.txt 2> /dev/null
        [ -s same.txt ] && cmp -s census.txt same.txt || fail "--symmetry $census: not the objects of $same"
        rm -f census.txt same.txt
    done <<'CASES'
C1|--rows 4 --cols 5|none
C2_1|--rows 7 --cols 5|origin
C2_2|--rows 6 --cols 5|origin
C2_4|--rows 6 --cols 6|origin
C4_1|--rows 7 --cols 7|rot90
D2_+1|--rows 6 --cols 5|mirror-x
D2_+1|--rows 5 --cols 6|mirror-y
D2_+2|--rows 5 --cols 6|mirror-x
D2_x|--rows 6 --cols 6|diag-forward
D4_+2|--rows 5 --cols 6|mirror-both
D4_x4|--rows 6 --cols 6|diag-both
D8_1|--rows 7 --cols 7|eight-fold
D8_4|--rows 8 --cols 8|eight-fold
CASES
    "$cli" --rows 6 --cols 6 --symmetry C4_1 > /dev/null 2> parity.err
    expect_status "a census name the box does not fit" 1 $?
    expect_text "a census name the box does not fit" "--symmetry C4_1 does not fit a box of 6 rows and 6 columns" parity.err

    # JSON lines as a JSON reader takes them: speed null for objects that do not move, the
    # population of generation 0, and the islands of an object made of separate ones.
    "$cli" "${P2[@]}" --all -o p2.jsonl 2> /dev/null
    "$cli" "${GLIDER[@]}" -o p2.jsonl 2> /dev/null
    printf 'x = 7, y = 7
2o3b2o$2o3b2o3$2o3b2o$2o3b2o!
' > blocks.rle
    "$cli" --rows 7 --cols 7 --period 1 --marks blocks.rle -o p2.jsonl 2> /dev/null
    python3 - p2.jsonl > json.out 2>&1 <<'PY' || fail "JSON lines: $(cat json.out)"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert len(lines) == 88, len(lines)
for o in lines:
    assert o["population"] == o["populations"][0], o
    moves = o["dx"] != 0 or o["dy"] != 0
    assert (o["speed"] is None) == (not moves), o
assert lines[86]["speed"] == "c/4 diagonal", lines[86]
blocks = lines[87]
assert blocks["islands"] == ["xs4_33"] * 4 and blocks["population"] == 16, blocks
assert all("islands" not in o for o in lines[:87]), "islands of an object of one island"
PY
    # A box too small for every phase of a ship says why it found none; one that finds ships
    # does not.
    "$cli" --rows 2 --cols 5 --period 4 --dx 1 --dy 1 --all > /dev/null 2> small.err
    expect_status "a ship box too small" 0 $?
    expect_text "a ship box too small" "every phase of a spaceship must fit in the box" small.err
    "$cli" --rows 2 --cols 5 --period 4 --dx 1 --dy 1 --all --threads 2 > /dev/null 2> small.err
    expect_text "a ship box too small, on threads" "every phase of a spaceship must fit" small.err
    grep -q "every phase" glider.err 2> /dev/null && fail "a ship box that holds gliders: the note"
    "$cli" "${GLIDER[@]}" --all > /dev/null 2> found.err
    grep -q "every phase" found.err && fail "a ship box that holds gliders: the note"
}

case $group in
search) run_search_group ;;
input) run_input_group ;;
ships) run_ships_group ;;
resume) run_resume_group ;;
errors) run_errors_group ;;
stop) run_stop_group ;;
paths) run_paths_group ;;
formats) run_formats_group ;;
*) echo "unknown group $group"; exit 2 ;;
esac
if [ $failures -ne 0 ]; then
    echo "$group: $failures failed"
    exit 1
fi
echo "$group: all passed"
