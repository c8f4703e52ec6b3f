# SPDX-License-Identifier: MIT
"""Reads the PNG and GIF pictures quorvex-cli writes with Pillow (an independent decoder) and
matches every cell of every phase against the same objects written as JSON lines with
--all-generations. The layout is the documented one: 10 pixels a cell inside 1-pixel frame lines,
10 pixels of margin around the picture and between phases and objects.

  picture_check.py sheet PICTURE OBJECTS.jsonl        one picture of every object
  picture_check.py stream PICTURES OBJECTS.jsonl      a picture per object, back to back
  picture_check.py tty COMMAND...                     runs COMMAND with standard output on a
                                                      terminal; prints its status and stderr
"""
import io
import json
import math
import os
import pty
import re
import subprocess
import sys
import threading

from PIL import Image, ImageSequence

CELL, MARGIN = 10, 10
ON, OFF, UNKNOWN, FRAME = (0, 0, 255), (255, 255, 255), (192, 192, 192), (128, 128, 128)
DELAY_MS = 250


def rle_grid(rle):
    """The box of an RLE block: (width, height, set of live (row, column))."""
    header, _, data = rle.partition("\n")
    size = dict(re.findall(r"(\w+) = (\w+)", header))
    live, r, c = set(), 0, 0
    for count, tag in re.findall(r"(\d*)([bo$!])", data):
        n = int(count or 1)
        if tag == "o":
            live |= {(r, c + k) for k in range(n)}
        if tag in "bo":
            c += n
        elif tag == "$":
            r, c = r + n, 0
    return int(size["x"]), int(size["y"]), live


class Found:
    """An object of the JSON lines: its apgcode, the generations the search holds (width,
    height, live cells over one window), and the period and move that physics must show."""

    def __init__(self, line):
        self.code = line["apgcode"]
        self.phases = [rle_grid(g) for g in line["generations"]]
        self.period, self.dx, self.dy = line["period"], line["dx"], line["dy"]


def objects_of(jsonl):
    objects = [Found(json.loads(line)) for line in open(jsonl)]
    assert objects, "no objects in " + jsonl
    return objects


def life_step(live):
    counts = {}
    for r, c in live:
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                if dr or dc:
                    counts[(r + dr, c + dc)] = counts.get((r + dr, c + dc), 0) + 1
    return {p for p, n in counts.items() if n == 3 or (n == 2 and p in live)}


def check_phase(pixels, x0, y0, phase, where):
    """The phase's frame corners and every cell's square (all 81 pixels) against its cells."""
    width, height, live = phase
    for corner in [(x0, y0), (x0 + width * CELL, y0 + height * CELL)]:
        assert pixels(*corner) == FRAME, (where, "frame", corner, pixels(*corner))
    for r in range(height):
        for c in range(width):
            want = ON if (r, c) in live else OFF
            for dy in range(1, CELL):
                for dx in range(1, CELL):
                    got = pixels(x0 + c * CELL + dx, y0 + r * CELL + dy)
                    assert got == want, (where, "cell", r, c, got, want)


def rgb_reader(image):
    rgb = image.convert("RGB")
    data = rgb.load()
    return lambda x, y: data[x, y]


def check_captions(text, objects):
    lines = text.rstrip("\n").split("\n")
    assert len(lines) == len(objects), (len(lines), len(objects))
    for line, o in zip(lines, objects):
        assert line.startswith(o.code + ": "), (line, o.code)


def check_png(image, objects):
    assert image.format == "PNG", image.format
    pixels = rgb_reader(image)
    width = max([2 * MARGIN] + [MARGIN + sum(p[0] * CELL + MARGIN for p in o.phases)
                                for o in objects])
    height = MARGIN + sum(max(p[1] for p in o.phases) * CELL + MARGIN for o in objects)
    assert image.size == (width, height), (image.size, (width, height))
    y = MARGIN
    for o in objects:
        x = MARGIN
        for g, phase in enumerate(o.phases):
            check_phase(pixels, x, y, phase, (o.code, "phase", g))
            x += phase[0] * CELL + MARGIN
        y += max(p[1] for p in o.phases) * CELL + MARGIN
    # Nothing else is drawn: every blue pixel belongs to a live cell checked above.
    on = sum(len(p[2]) for o in objects for p in o.phases) * (CELL - 1) ** 2
    counts = {colour: n for n, colour in image.convert("RGB").getcolors(1 << 20)}
    assert counts.get(ON, 0) == on, (counts.get(ON, 0), on)
    check_captions(image.info["Description"], objects)


def box_at(pixels, x0, y0):
    """The cells across and down of the phase box whose top left frame corner is at (x0, y0)."""
    across = down = 0
    while pixels(x0 + across + 1, y0) == FRAME:
        across += 1
    while pixels(x0, y0 + down + 1) == FRAME:
        down += 1
    assert across % CELL == 0 and down % CELL == 0, (across, down)
    return across // CELL, down // CELL


def live_in(pixels, x0, y0, width, height):
    return {(r, c) for r in range(height) for c in range(width)
            if pixels(x0 + c * CELL + CELL // 2, y0 + r * CELL + CELL // 2) == ON}


def check_gif(image, objects):
    """Each row cycles through its object's whole period: the generations the search holds,
    then (a search closed through a transform holds fewer) the rest, which must follow from them
    under Life; after the period the object is itself again, moved by its displacement."""
    assert image.format == "GIF", image.format
    frames = [rgb_reader(f.copy()) for f in ImageSequence.Iterator(image)]
    want = math.lcm(*[o.period for o in objects])
    assert len(frames) == want, (len(frames), want)
    assert image.info.get("loop") == 0, image.info  # for ever
    for f in ImageSequence.Iterator(image):
        assert f.info.get("duration") == DELAY_MS, f.info
    y, width = MARGIN, 2 * MARGIN
    for o in objects:
        box = box_at(frames[0], MARGIN, y)
        held = o.phases[0][:2]
        grown = box[0] >= held[0] and box[1] >= held[1]
        assert box == held if o.period == len(o.phases) else grown, (o.code, box, held)
        shown = []
        for t in range(o.period):
            for f in range(t, len(frames), o.period):  # every frame of the phase is the same
                assert box_at(frames[f], MARGIN, y) == box, (o.code, "frame", f)
                check_phase(frames[f], MARGIN, y, box + (live_in(frames[t], MARGIN, y, *box),),
                            (o.code, "frame", f))
            shown.append(live_in(frames[t], MARGIN, y, *box))
        # The generations the search holds, all moved by one offset into the larger window.
        offsets = {(min(r for r, _ in s) - min(r for r, _ in p[2]),
                    min(c for _, c in s) - min(c for _, c in p[2])) for s, p in zip(shown, o.phases)}
        assert len(offsets) == 1, (o.code, offsets)
        (dr, dc), = offsets
        for t, phase in enumerate(o.phases):
            assert shown[t] == {(r + dr, c + dc) for r, c in phase[2]}, (o.code, "phase", t)
        for t in range(o.period):
            after = life_step(shown[t])
            if t + 1 < o.period:
                assert after == shown[t + 1], (o.code, "Life from phase", t)
            else:
                assert after == {(r + o.dy, c + o.dx) for r, c in shown[0]}, (o.code, "period")
        y += box[1] * CELL + MARGIN
        width = max(width, 2 * MARGIN + box[0] * CELL)
    assert image.size == (width, y), (image.size, (width, y))
    check_captions(image.info["comment"].decode(), objects)


def check(image, objects):
    (check_png if image.format == "PNG" else check_gif)(image, objects)


def pictures_in(data):
    """Splits pictures written back to back at their signatures."""
    signature = b"\x89PNG\r\n\x1a\n" if data.startswith(b"\x89PNG") else b"GIF89a"
    starts = [m.start() for m in re.finditer(re.escape(signature), data)]
    return [data[a:b] for a, b in zip(starts, starts[1:] + [len(data)])]


def run_on_terminal(command):
    master, slave = pty.openpty()
    shown = []
    reader = threading.Thread(target=lambda: shown.append(drain(master)))
    reader.start()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=slave,
                          stderr=subprocess.PIPE, timeout=120)
    os.close(slave)
    reader.join()
    os.close(master)
    print(done.returncode)
    print(done.stderr.decode(), end="")
    print("terminal bytes:", len(shown[0]))


def drain(fd):
    out = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal's other side closed
            return out
        if not chunk:
            return out
        out += chunk


def main():
    mode = sys.argv[1]
    if mode == "tty":
        run_on_terminal(sys.argv[2:])
        return
    objects = objects_of(sys.argv[3])
    if mode == "sheet":
        check(Image.open(sys.argv[2]), objects)
    else:
        pictures = pictures_in(open(sys.argv[2], "rb").read())
        assert len(pictures) == len(objects), (len(pictures), len(objects))
        for picture, obj in zip(pictures, objects):
            check(Image.open(io.BytesIO(picture)), [obj])


if __name__ == "__main__":
    main()
