#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every spaceship of one speed that fits in a box, counted by apgcode, each distinct one shown
as RLE (and drawn as SVG with --svg DIR).

    ship_census.py --rows 6 --cols 9 --period 4 --dy 2       # c/2 orthogonal ships
"""
import argparse
import collections
import os

import quorvex

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
for name, default in (("rows", 5), ("cols", 5), ("period", 4), ("dx", 1), ("dy", 1)):
    parser.add_argument("--" + name, type=int, default=default)
parser.add_argument("--rule", default="B3/S23")
parser.add_argument("--svg", metavar="DIR", help="write a picture of each distinct ship here")
args = parser.parse_args()

search = quorvex.Search(rows=args.rows, cols=args.cols, period=args.period, dx=args.dx, dy=args.dy, rule=args.rule)
census = collections.Counter()
first = {}
for ship in search.iterate(progress=True):
    if ship.kind.endswith("spaceship"):
        census[ship.apgcode] += 1
        first.setdefault(ship.apgcode, ship)

print("%d ships, %d distinct" % (sum(census.values()), len(census)))
for apgcode, count in census.most_common():
    ship = first[apgcode]
    print("%-24s %4d  %s, population %d" % (apgcode, count, ship.speed, ship.population))
    print(ship.rle, end="")
    if args.svg:
        os.makedirs(args.svg, exist_ok=True)
        with open(os.path.join(args.svg, apgcode + ".svg"), "w") as f:
            f.write(ship._repr_svg_())
