#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A long hunt that survives Ctrl+C: the state is saved every --save-every seconds and when
interrupted, the objects go to a JSON-lines file after each run, and running the same
command again goes on where it stopped, each object written once.

    resumable_hunt.py hunt.qrd objects.jsonl --rows 8 --cols 8 --period 4 --dx 1 --dy 1
"""
import argparse
import json
import os
import sys

import quorvex

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("state")
parser.add_argument("objects")
for name, default in (("rows", 8), ("cols", 8), ("period", 4), ("dx", 1), ("dy", 1), ("threads", 1)):
    parser.add_argument("--" + name, type=int, default=default)
parser.add_argument("--save-every", type=float, default=60)
args = parser.parse_args()

if os.path.exists(args.state):
    search = quorvex.Search.load(args.state)
    search.threads = args.threads
    print("going on from", args.state, "after", search.objects_found, "objects", file=sys.stderr)
else:
    search = quorvex.Search(rows=args.rows, cols=args.cols, period=args.period, dx=args.dx, dy=args.dy, threads=args.threads)

def tell(found):
    print("found", found.apgcode or found.not_classified, file=sys.stderr)


with open(args.objects, "a") as out:
    written = 0

    def write_found():
        # Written from the search's own record after each run, so that an object found by a
        # run that Ctrl+C cut short is written too.
        global written
        for found in search.objects[written:]:
            out.write(json.dumps(found.to_dict()) + "\n")
        out.flush()
        written = len(search.objects)

    try:
        while not search.finished:
            search.run(time_limit=args.save_every, on_object=tell)
            write_found()
            search.save(args.state)
    except KeyboardInterrupt:
        # The run stopped between two steps: the state holds the rest.
        write_found()
        search.save(args.state)
        print("interrupted: saved", args.state, file=sys.stderr)
        sys.exit(130)
print("finished:", search.objects_found, "objects", file=sys.stderr)
