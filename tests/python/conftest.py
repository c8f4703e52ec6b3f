# SPDX-License-Identifier: MIT
"""Shared pieces of the Python module's tests: the tool to compare with, and a stepper of
totalistic Life-like rules that shares nothing with the engine, for the physics checks."""

import json
import os
import re
import subprocess

import pytest

CLI = os.environ.get("QUORVEX_CLI", "")


@pytest.fixture(scope="session")
def cli():
    if not os.path.exists(CLI):
        pytest.skip("QUORVEX_CLI does not name quorvex-cli")
    return CLI


def cli_objects(cli, args, tmp_path, name="objects.jsonl"):
    """The objects of quorvex-cli for args, as the dicts of its JSON lines."""
    out = tmp_path / name
    subprocess.run([cli, *args, "--format", "jsonl", "-o", str(out)], check=True, capture_output=True)
    return [json.loads(line) for line in out.read_text().splitlines()]


def parse_rule(rule):
    m = re.fullmatch(r"B(\d*)/S(\d*)", rule)
    assert m, "the test stepper takes totalistic rules only, not " + rule
    return {int(c) for c in m.group(1)}, {int(c) for c in m.group(2)}


def step(cells, rule):
    """One generation of a set of live (x, y) on the unbounded plane."""
    born, survive = rule
    counts = {}
    for x, y in cells:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if dx or dy:
                    counts[(x + dx, y + dy)] = counts.get((x + dx, y + dy), 0) + 1
    return {c for c, n in counts.items() if (n in survive if c in cells else n in born)}


def check_physics(obj):
    """The object's generation 0 evolves back to itself, moved (dx, dy), after its period and
    not before, and each generation the search holds is the stepped one."""
    rule = parse_rule(obj.rule)
    start = set(obj.generations[0])
    assert start, "an empty object"
    cells = start
    for t in range(1, obj.period + 1):
        cells = step(cells, rule)
        if t < obj.period:
            assert not same_shape(cells, start), "back after %d generations, not %d" % (t, obj.period)
            if t < len(obj.generations):
                assert cells == set(obj.generations[t]), "generation %d is not the stepped one" % t
    moved = {(x - obj.dx, y - obj.dy) for x, y in cells}
    assert moved == start, "%s does not come back moved (%d, %d)" % (obj.apgcode, obj.dx, obj.dy)


def same_shape(a, b):
    if len(a) != len(b) or not a:
        return False
    ax, ay = min(x for x, _ in a), min(y for _, y in a)
    bx, by = min(x for x, _ in b), min(y for _, y in b)
    return {(x - ax, y - ay) for x, y in a} == {(x - bx, y - by) for x, y in b}
