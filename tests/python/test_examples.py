# SPDX-License-Identifier: MIT
"""The scripts of python/examples run as a hunter runs them, their answers checked against
whole searches of the module and against the tool."""

import collections
import json
import os
import signal
import subprocess
import sys
import xml.etree.ElementTree as ET

import quorvex
from conftest import check_physics, cli_objects

EXAMPLES = os.environ.get("QUORVEX_EXAMPLES", os.path.join(os.path.dirname(__file__), "../../python/examples"))


def example(name, *args, **kw):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *map(str, args)], capture_output=True, text=True, **kw)


def test_ship_census_counts_the_tools_ships(cli, tmp_path):
    done = example("ship_census.py", "--rows", 6, "--cols", 9, "--period", 4, "--dx", 0, "--dy", 2, "--svg", tmp_path)
    assert done.returncode == 0, done.stderr
    lines = cli_objects(cli, "--rows 6 --cols 9 --period 4 --dy 2 --all".split(), tmp_path)
    census = collections.Counter(line["apgcode"] for line in lines if line.get("kind") == "spaceship")
    assert done.stdout.splitlines()[0] == "%d ships, %d distinct" % (sum(census.values()), len(census))
    for apgcode, count in census.items():
        assert any(row.split()[:2] == [apgcode, str(count)] for row in done.stdout.splitlines())
        picture = ET.parse(tmp_path / (apgcode + ".svg")).getroot()
        assert picture.tag.endswith("svg")


def test_resumable_hunt_survives_ctrl_c(cli, tmp_path):
    state, objects = tmp_path / "hunt.qrd", tmp_path / "objects.jsonl"
    script = os.path.join(EXAMPLES, "resumable_hunt.py")
    hunt = subprocess.Popen([sys.executable, script, state, objects], stderr=subprocess.PIPE, text=True)
    # Ctrl+C once it has found something (a hunt that ends or dies first fails the test).
    while True:
        line = hunt.stderr.readline()
        assert line, "the hunt ended before it found anything: %s %s" % (hunt.wait(), hunt.stderr.read())
        if line.startswith("found"):
            break
    hunt.send_signal(signal.SIGINT)
    hunt.communicate()
    assert hunt.returncode == 130
    assert state.exists()
    again = example("resumable_hunt.py", state, objects)
    assert again.returncode == 0, again.stderr
    assert "going on from" in again.stderr
    written = [json.loads(line) for line in objects.read_text().splitlines()]
    tools = cli_objects(cli, "--rows 8 --cols 8 --period 4 --dx 1 --dy 1 --all".split(), tmp_path, "cli.jsonl")
    assert [w["rle"] for w in written] == [t["rle"] for t in tools]


def test_split_threads_census_is_the_whole_searchs():
    done = example("split_threads.py", "--pieces", 6)
    assert done.returncode == 0, done.stderr
    whole = quorvex.Search(rows=8, cols=8, period=4, dx=1, dy=1).run().objects
    for o in whole[:20]:
        check_physics(o)
    census = collections.Counter((o.kind, o.apgcode) for o in whole if o.classified)
    head, *rows = done.stdout.splitlines()
    assert head.startswith("6 pieces")
    assert "%d objects, %d distinct" % (len(whole), len(census)) in head
    assert {(r[:28].strip(), r[28:49].strip()): int(r[49:]) for r in rows} == dict(census)
