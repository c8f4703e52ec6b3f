#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A search cut into pieces that run side by side on Python threads (the engine lets go of the
GIL while it works), their objects gathered into one census by kind and apgcode.

    split_threads.py --pieces 8 --rows 9 --cols 9 --period 2 --symmetry mirror-x
"""
import argparse
import collections
import concurrent.futures

import quorvex

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
for name, default in (("rows", 8), ("cols", 8), ("period", 4), ("dx", 1), ("dy", 1), ("pieces", 4)):
    parser.add_argument("--" + name, type=int, default=default)
parser.add_argument("--symmetry", default="none", choices=quorvex.SYMMETRIES)
args = parser.parse_args()

whole = quorvex.Search(rows=args.rows, cols=args.cols, period=args.period, dx=args.dx, dy=args.dy, symmetry=args.symmetry)
pieces = whole.split(args.pieces)
# Objects met while cutting belong to the whole search, not to any piece (a small search may
# be cut to its end, leaving no piece at all).
found = list(whole.objects)
with concurrent.futures.ThreadPoolExecutor(max(1, len(pieces))) as pool:
    for result in pool.map(lambda piece: piece.run(), pieces):
        found += result.objects

census = collections.Counter((o.kind, o.apgcode) for o in found if o.classified)
print("%d pieces, %d objects, %d distinct" % (len(pieces), len(found), len(census)))
for (kind, apgcode), count in sorted(census.items()):
    print("%-28s %-20s %d" % (kind, apgcode, count))
