# SPDX-License-Identifier: MIT
"""The module's ship search against the tool's (`quorvex-cli ships`) and against physics: the same
questions find the same ships with the same JSON-lines fields, each a spaceship of the asked
speed; budgets, stops from another thread and saved states lose and repeat no ship."""

import os
import signal
import subprocess
import threading

import pytest

import quorvex
from conftest import cli_objects, parse_rule, same_shape, step

BACK = ".O........O.\n.....OO.....\n"

# (the module's arguments, the tool's, the ships there are)
QUESTIONS = [
    (dict(speed="c/2", width=7, glide=True, all=True), "--speed c/2 --width 7 --glide --all", 3),
    (dict(speed="c/3", width=12, symmetry="even"), "--speed c/3 --width 12 --symmetry even", 1),
    (dict(speed="c/4", width=13, symmetry="odd", all=True), "--speed c/4 --width 13 --symmetry odd --all", 27),
    (dict(speed="c/4", width=13, symmetry="odd", all=True, max_length=14), "--speed c/4 --width 13 --symmetry odd --all --max-length 14", None),
    (dict(speed="c/3", width=12, symmetry="even", back=BACK), None, 1),
    (dict(speed="c/3", width=8), "--speed c/3 --width 8", 0),
]

C4 = dict(speed="c/4", width=13, symmetry="odd", all=True)
C4_ARGS = "--speed c/4 --width 13 --symmetry odd --all".split()


def check_ship(ship, speed):
    """Generation 0 comes back to itself moved (dx, dy) after the period and not before, each
    phase is the stepped one (the phases lie in a frame that moves with the ship), and the speed
    is the one asked for."""
    assert ship.kind in ("spaceship", "glide-reflective spaceship")
    k, p = speed.split("c/")
    k, p = int(k or 1), int(p)
    rule = parse_rule(ship.rule)
    start = set(ship.generations[0])
    cells = start
    for t in range(1, ship.period + 1):
        cells = step(cells, rule)
        if t < ship.period:
            assert not same_shape(cells, start), "back after %d generations" % t
            if t < len(ship.generations):
                assert same_shape(cells, set(ship.generations[t])), "phase %d is not stepped" % t
    assert {(x - ship.dx, y - ship.dy) for x, y in cells} == start
    assert abs(ship.dx) + abs(ship.dy) == k * ship.period // p
    assert ship.speed.startswith(speed)


def ships_of(cli, tmp_path, args, name="ships.jsonl"):
    return cli_objects(cli, ["ships", *args], tmp_path, name)


@pytest.mark.parametrize("spec,args,count", QUESTIONS, ids=[str(s) for s, _, _ in QUESTIONS])
def test_ships_are_the_tools_and_physics(cli, tmp_path, spec, args, count):
    search = quorvex.Ships(**spec)
    ships = list(search)
    assert search.finished
    if count is not None:
        assert len(ships) == count
    if args is not None:
        lines = ships_of(cli, tmp_path, args.split())
        assert [o.to_dict() for o in ships] == lines
    for ship in ships:
        check_ship(ship, spec["speed"])
    if count == 0:
        assert search.conclusion == "No spaceship of speed c/3, width 8 and no symmetry exists at any length."
    elif spec.get("all") and "max_length" not in spec:
        assert search.conclusion.startswith("Search completed: %d ship" % count)


def test_budgets_stops_and_saves_lose_and_repeat_no_ship(cli, tmp_path):
    whole = [o.apgcode for o in quorvex.Ships(**C4).run().objects]
    assert len(whole) == 27
    # An object budget pauses at the ship; the state is the tool's after as many ships.
    search = quorvex.Ships(**C4)
    first = search.run(max_objects=2)
    assert first.end == "objects" and search.state == "paused" and len(first.objects) == 2
    path = tmp_path / "c4.qrs"
    search.save(path)
    tools = tmp_path / "tool.qrs"
    subprocess.run(
        [cli, "ships", *C4_ARGS, "--max-objects", "2", "--dump", str(tools), "-o", "/dev/null"],
        check=True,
        capture_output=True,
    )
    assert path.read_bytes() == tools.read_bytes()
    # A calculation budget, then a stop from another thread (asked in the first progress call).
    mid = search.run(max_calculations=50000)
    assert mid.end == "calculations" and mid.calculations >= 50000
    stopper = []
    worker = threading.Thread(
        target=lambda: stopper.append(
            search.run(progress=lambda p: search.stop(), progress_every=0.0001)
        )
    )
    worker.start()
    worker.join()
    assert stopper[0].end in ("stopped", "finished")
    rest = search.run()
    assert rest.end == "finished" and search.finished
    seen = first.objects + mid.objects + stopper[0].objects + rest.objects
    assert [o.apgcode for o in seen] == whole
    # The saved state goes on here and in the tool to the other 25 ships.
    loaded = quorvex.Ships.load(path)
    assert loaded.objects_found == 2 and loaded.state == "prepared"
    assert [o.apgcode for o in loaded] == whole[2:]
    lines = ships_of(cli, tmp_path, ["--load", str(path)], "rest.jsonl")
    assert [line["apgcode"] for line in lines] == whole[2:]


def test_ctrl_c_leaves_a_ship_search_that_goes_on():
    whole = [o.apgcode for o in quorvex.Ships(**C4).run().objects]
    search = quorvex.Ships(**C4)
    first = search.run(max_objects=1).objects

    def progress(p):
        # Ctrl+C while the run goes on: Python's handler raises in the next bytecode.
        os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        search.run(progress=progress, progress_every=0.0001)
    assert search.state == "prepared"
    assert [o.apgcode for o in first + list(search)] == whole


def test_threads_find_the_same_ships():
    one = [o.to_dict() for o in quorvex.Ships(**C4).run().objects]
    search = quorvex.Ships(**C4, threads=3)
    part = search.run(max_objects=10).objects
    search.threads = 2
    assert [o.to_dict() for o in part + search.run().objects] == one


SHIP_ERRORS = [
    (dict(speed="fast", width=7), "speed: write the speed as c/p or kc/p"),
    (dict(speed="c/4", width=12, symmetry="odd"), "cannot search ships of speed c/4, width 12 and odd symmetry"),
    (dict(speed="c/2", width=7, rule="B3/S23x"), "rule:"),
    (dict(speed="c/2", width=7, symmetry="sideways"), "unknown symmetry 'sideways'"),
    (dict(speed="c/2", width=7, threads=0), "threads: '0' is outside 1..256"),
    (dict(speed="c/2"), "width"),
    (dict(speed="c/3", width=12, back="x = 30, y = 1\n30o!\n"), "back:"),
]


@pytest.mark.parametrize("spec,words", SHIP_ERRORS, ids=[w for _, w in SHIP_ERRORS])
def test_bad_ship_questions_are_refused_in_the_tools_words(spec, words):
    with pytest.raises(ValueError) as caught:
        quorvex.Ships(**spec)
    assert words in str(caught.value)


def test_finished_and_damaged_states_are_refused(tmp_path):
    search = quorvex.Ships(speed="c/3", width=8)
    search.run()
    with pytest.raises(quorvex.StateError):
        search.run()
    again = quorvex.Ships.from_state_text(search.state_text())
    assert again.finished and again.conclusion == search.conclusion
    with pytest.raises(quorvex.Error) as caught:
        quorvex.Ships.from_state_text(search.state_text()[:-3])
    assert "not a whole ship search state" in str(caught.value)
