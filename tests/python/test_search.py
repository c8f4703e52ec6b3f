# SPDX-License-Identifier: MIT
"""The module against the tool and against physics: the same searches find the same objects,
with the same JSON-lines fields; stops, Ctrl+C, saved states and pieces lose and repeat
nothing; bad arguments are refused in the engine's words."""

import os
import pickle
import signal
import subprocess
import threading
import xml.etree.ElementTree as ET

import pytest

import quorvex
from conftest import check_physics, cli_objects

# (the module's arguments, the tool's): each kind of search the module passes through.
SEARCHES = [
    (dict(rows=5, cols=5, period=4, dx=1, dy=1), "--rows 5 --cols 5 --period 4 --dx 1 --dy 1"),
    (dict(rows=6, cols=6, period=2), "--rows 6 --cols 6 --period 2"),
    (dict(rows=8, cols=8, period=2, symmetry="mirror-x"), "--rows 8 --cols 8 --period 2 --symmetry mirror-x"),
    (dict(rows=6, cols=9, period=4, dy=2), "--rows 6 --cols 9 --period 4 --dy 2"),
    (dict(rows=12, cols=12, period=3, symmetry="eight-fold"), "--rows 12 --cols 12 --period 3 --symmetry eight-fold"),
    (dict(rows=6, cols=6, period=1, rule="B36/S23"), "--rows 6 --cols 6 --period 1 --rule B36/S23"),
    (dict(rows=7, cols=7, period=2, max_on_gen0=6), "--rows 7 --cols 7 --period 2 --set max_on_gen0=6"),
    (
        dict(rows=5, cols=5, period=2, dx=1, dy=0, transform="flip-v"),
        "--rows 5 --cols 5 --period 2 --dx 1 --transform flip-v",
    ),
    # Objects of several islands (a blinker beside a block), each island named.
    (dict(rows=6, cols=6, period=2, max_on_gen0=8), "--rows 6 --cols 6 --period 2 --set max_on_gen0=8"),
    # The census's names of symmetries, settled by the box's parity.
    (dict(rows=8, cols=8, period=2, symmetry="C2_4"), "--rows 8 --cols 8 --period 2 --symmetry C2_4"),
    (dict(rows=7, cols=8, period=2, symmetry="D2_+2"), "--rows 7 --cols 8 --period 2 --symmetry D2_+2"),
]

# 502 gliders in about a second of one core: long enough to be cut while it runs.
LONG = dict(rows=8, cols=8, period=4, dx=1, dy=1)


def shapes(objects):
    return [(o.rule, o.generations) for o in objects]


def full_run(**spec):
    return quorvex.Search(**spec).run().objects


@pytest.mark.parametrize("spec,args", SEARCHES, ids=[a for _, a in SEARCHES])
def test_objects_and_fields_are_the_tools(cli, tmp_path, spec, args):
    objects = quorvex.Search(**spec).run().objects
    lines = cli_objects(cli, args.split() + ["--all"], tmp_path)
    assert len(objects) == len(lines) > 0
    for o, line in zip(objects, lines):
        d = o.to_dict()
        assert set(d) <= set(line), "names the tool does not write: %s" % (set(d) - set(line))
        assert set(line) <= set(d), "names to_dict() leaves out: %s" % (set(line) - set(d))
        assert d == line
        if o.classified:
            check_physics(o)


def test_iteration_runs_as_the_loop_asks():
    search = quorvex.Search(**LONG)
    first = []
    for o in search:
        first.append(o)
        if len(first) == 3:
            break
    # The search waits at the third object: nothing beyond it was searched.
    assert search.state == "paused" and search.objects_found == 3
    rest = list(search)
    assert search.finished
    assert shapes(first + rest) == shapes(full_run(**LONG))


def test_run_budgets_end_where_asked():
    search = quorvex.Search(**LONG)
    r = search.run(max_objects=7)
    assert (r.end, len(r.objects), search.state) == ("objects", 7, "paused")
    r = search.run(max_calculations=1000)
    assert r.end == "calculations" and search.state == "prepared"
    r = search.run()
    assert r.end == "finished" and search.finished
    assert len(search.objects) == search.objects_found == 502
    with pytest.raises(quorvex.StateError):
        search.run()


def test_stop_from_another_thread_leaves_a_search_that_goes_on():
    search = quorvex.Search(**LONG)
    running = threading.Event()
    done = []

    def run():
        try:
            done.append(search.run(progress=lambda p: running.set(), progress_every=0.001))
        finally:
            running.set()  # a run that ends (or fails) before its first progress call wakes the wait

    worker = threading.Thread(target=run)
    worker.start()
    running.wait()
    search.stop()
    worker.join()
    assert done[0].end in ("stopped", "finished")
    before = done[0].objects
    after = search.run().objects
    assert shapes(before + after) == shapes(full_run(**LONG))


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_stops_at_the_next_step_and_the_search_resumes(threads):
    search = quorvex.Search(**LONG, threads=threads)
    interrupted = []

    def progress(p):
        # The signal comes from another thread while the engine works without the GIL; the
        # run's poll of pending signals raises it.
        if not interrupted:
            interrupted.append(p)
            threading.Thread(target=os.kill, args=(os.getpid(), signal.SIGINT)).start()

    with pytest.raises(KeyboardInterrupt):
        search.run(progress=progress, progress_every=0.001)
    assert search.state == "prepared" and len(search.objects) < 502
    before = list(search.objects)
    # What the cut run found is handed out by the iteration, then the rest.
    rest = list(search)
    assert shapes(rest[: len(before)]) == shapes(before)
    if threads == 1:
        assert shapes(rest) == shapes(full_run(**LONG))
    else:
        assert sorted(shapes(rest)) == sorted(shapes(full_run(**LONG)))


def test_threads_find_the_same_objects():
    one = full_run(**LONG)
    many = quorvex.Search(**LONG, threads=4).run().objects
    assert sorted(shapes(many)) == sorted(shapes(one))
    # Threads changed between two runs of one search.
    search = quorvex.Search(**LONG)
    first = search.run(max_objects=100).objects
    search.threads = 3
    assert search.threads == 3
    assert sorted(shapes(first + search.run().objects)) == sorted(shapes(one))


def test_saved_state_goes_on_here_and_in_the_tool(cli, tmp_path):
    search = quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1)
    first = search.run(max_objects=10).objects
    path = tmp_path / "state.qrd"
    search.save(path)
    # The tool's state after ten objects is the same file.
    tools = tmp_path / "cli.qrd"
    args = "--rows 5 --cols 5 --period 4 --dx 1 --dy 1 --all --max-objects 10 -o /dev/null --dump"
    subprocess.run([cli, *args.split(), str(tools)], check=True, capture_output=True)
    assert path.read_bytes() == tools.read_bytes()
    rest = quorvex.Search.load(path).run().objects
    assert [o.number for o in rest] == list(range(11, 21))
    assert shapes(first + rest) == shapes(full_run(rows=5, cols=5, period=4, dx=1, dy=1))
    # The tool goes on from the module's state to the same objects.
    lines = cli_objects(cli, ["--load", str(path), "--all"], tmp_path, "rest.jsonl")
    assert [line["rle"] for line in lines] == [o.rle for o in rest]


@pytest.mark.parametrize("pieces", [1, 3, 8])
def test_split_pieces_find_exactly_what_is_left(pieces):
    search = quorvex.Search(**LONG)
    first = search.run(max_objects=50).objects
    parts = search.split(pieces)
    assert search.finished and 1 <= len(parts) <= pieces
    met = search.objects[50:]
    # A piece travels to another process as its pickled state.
    parts = [pickle.loads(pickle.dumps(p)) for p in parts]
    rest = [o for p in parts for o in p.run().objects]
    assert sorted(shapes(first + met + rest)) == sorted(shapes(full_run(**LONG)))


def test_progress_calls_and_the_tqdm_bar(monkeypatch, capsys):
    pytest.importorskip("tqdm")
    # A box of hours: each test ends the run from its own progress call.
    big = dict(rows=12, cols=20, period=3)
    search = quorvex.Search(**big)
    seen = []

    def progress(p):
        seen.append(p)
        if len(seen) == 3:
            search.stop()

    assert search.run(progress=progress, progress_every=0.001).end == "stopped"
    assert len(seen) == 3 and all(p.cols == 20 and 0 <= p.complete_columns <= 20 for p in seen)
    assert [p.calculations for p in seen] == sorted(p.calculations for p in seen)

    shown = quorvex._ProgressReport._show

    def show_then_stop(self, p):
        shown(self, p)
        search.stop()

    monkeypatch.setattr(quorvex._ProgressReport, "_show", show_then_stop)
    assert search.run(progress=True, progress_every=0.001).end == "stopped"
    assert "calculations=" in capsys.readouterr().err


@pytest.mark.parametrize("threads", [1, 3])
def test_a_failing_callback_stops_the_run_and_loses_nothing(threads):
    search = quorvex.Search(**LONG, threads=threads)

    def fails(_):
        raise RuntimeError("the notebook cell failed")

    with pytest.raises(RuntimeError, match="notebook cell failed"):
        search.run(progress=fails, progress_every=0.001)
    with pytest.raises(RuntimeError, match="notebook cell failed"):
        search.run(on_object=fails)
    assert search.state == "prepared" and search.objects
    # The objects of the failed runs come first, then the rest: the whole run's objects once.
    assert sorted(shapes(list(search))) == sorted(shapes(full_run(**LONG)))


GLIDER_RLE = "#C a glider\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n"


def test_marks_from_rle_and_from_rows(cli, tmp_path):
    # The glider drawn in generation 0 of a 5 x 5 box: the search finds just it.
    for marks in (GLIDER_RLE, [".*.", "..*", "***"], ".*.\n..*\n***\n"):
        objects = quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1, marks=marks).run().objects
        assert {o.apgcode for o in objects} == {"xq4_153"}
        assert all(o.generations[0] == ((1, 0), (2, 1), (0, 2), (1, 2), (2, 2)) for o in objects), objects
    placed = quorvex.Search(rows=6, cols=6, period=4, dx=1, dy=1, marks=GLIDER_RLE, marks_at=(1, 1)).run().objects
    assert placed and all(o.bbox == (1, 1, 3, 3) for o in placed)
    # The second generation's rows come after an empty one; F freezes the cell throughout.
    blinker = [".....", "..*..", "..*..", "..*..", "....."]
    two = quorvex.Search(rows=5, cols=5, period=2, marks=blinker + ["", "?????", "?????", ".***."]).run()
    assert [o.apgcode for o in two.objects] == ["xp2_7"]
    assert two.objects[0].generations[1] == ((1, 2), (2, 2), (3, 2))
    with pytest.raises(ValueError, match="Inconsistent"):
        quorvex.Search(rows=5, cols=5, period=2, marks=blinker + ["", "?????", "?????", "..*.."])
    # F freezes a cell in every generation, as the tool's marks file does.
    frozen = quorvex.Search(rows=6, cols=6, period=2, marks=["..F", "", "?*"]).run().objects
    (tmp_path / "frozen.txt").write_text("..F\n\n?*\n")
    args = "--rows 6 --cols 6 --period 2 --all --marks".split() + [str(tmp_path / "frozen.txt")]
    assert [o.to_dict() for o in frozen] == [{k: d[k] for k in o.to_dict()} for o, d in zip(frozen, cli_objects(cli, args, tmp_path))]
    assert frozen and all(((2, 0) in g) == ((2, 0) in o.generations[0]) and (1, 0) in o.generations[1] for o in frozen for g in o.generations)
    # The RLE's rule is the search's when none is given.
    found = quorvex.Search(rows=5, cols=5, period=2, marks="x = 3, y = 1, rule = B36/S23\n3o!\n", marks_at=(2, 1)).run()
    assert "xp2_7" in {o.apgcode for o in found.objects}
    assert {o.rule for o in found.objects} == {"B36/S23"}
    # The same rule in another notation is no clash (a clash, B36/S23 against B3/S23, is an error).
    other = quorvex.Search(rows=5, cols=5, period=2, rule="B3/S23", marks="x = 3, y = 1, rule = 23/3\n3o!\n", marks_at=(2, 1))
    assert "xp2_7" in {o.apgcode for o in other.run().objects}


ERRORS = [
    (dict(rows=40000), "rows: '40000' is outside 1..32766"),
    (dict(rule="B3/S2x"), "rule:"),
    (dict(symmetry="sideways"), "unknown symmetry 'sideways'"),
    (dict(transform="twist"), "unknown transform 'twist'"),
    (dict(rows=5, cols=6, symmetry="rot90"), "rows and columns be equal"),
    (dict(rows=5, cols=5, symmetry="C2_4"), "C2_4 does not fit a box of 5 rows and 5 columns"),
    (dict(rows=6, cols=6, symmetry="D8_2"), "unknown symmetry 'D8_2'"),
    (dict(no_such_setting=1), "no integer setting is called 'no_such_setting'"),
    (dict(rows=3, cols=3, marks="x = 4, y = 1\n4o!\n"), "does not fit"),
    (dict(rows=3, cols=3, marks=["*q"]), "unknown mark 'q'"),
    (dict(rows=3, cols=3, period=2, marks=["F", "", "*"]), "frozen"),
    (dict(rows=3, cols=3, marks=GLIDER_RLE, rule="B36/S23"), "rule B3/S23"),
    (dict(rows=3, cols=3, period=1, marks=["***", "***", "***"]), "Inconsistent"),
    (dict(threads=0), "threads"),
]


@pytest.mark.parametrize("spec,words", ERRORS, ids=[w for _, w in ERRORS])
def test_bad_arguments_raise_value_errors_in_the_engines_words(spec, words):
    with pytest.raises(ValueError) as caught:
        quorvex.Search(**spec)
    assert words in str(caught.value)
    assert caught.value.errors and all(e.message for e in caught.value.errors)


def test_bad_states_and_calls_are_refused(tmp_path):
    bad = tmp_path / "bad.qrd"
    bad.write_text("not a state\n")
    with pytest.raises(ValueError):
        quorvex.Search.load(bad)
    search = quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1)
    search.run()
    with pytest.raises(quorvex.StateError):
        search.split(2)
    with pytest.raises(ValueError, match="threads"):
        search.threads = 5000


def test_objects_as_values_and_pictures():
    objects = quorvex.Search(rows=6, cols=6, period=2).run().objects
    blinker_like = objects[0]
    d = blinker_like.to_dict()
    assert d["population"] == len(blinker_like.cells) == blinker_like.population
    assert d["bbox"] == list(blinker_like.bbox[2:])
    assert objects[0] == quorvex.Search(rows=6, cols=6, period=2).run().objects[0]
    for o in objects:
        svg = ET.fromstring(o._repr_svg_())
        ns = "{http://www.w3.org/2000/svg}"
        phases = svg.findall(ns + "g")
        assert len(phases) == o.period
        for gen, phase in enumerate(phases):
            on = [r for r in phase.findall(ns + "rect") if r.get("class") == "on"]
            assert len(on) == len(o.generations[gen])
    ship = quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1).run(max_objects=1).objects[0]
    assert (ship.kind, ship.speed, ship.period, ship.dx, ship.dy) == ("spaceship", "c/4 diagonal", 4, 1, 1)
    assert ship.rle.splitlines()[0] == "x = 3, y = 3, rule = B3/S23"
    still = next(o for o in quorvex.Search(rows=4, cols=4, period=1) if o.classified)
    assert still.speed is None and still.to_dict()["speed"] is None
