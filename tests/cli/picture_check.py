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


def objects_of(jsonl):
    objects = [json.loads(line) for line in open(jsonl)]
    assert objects, "no objects in " + jsonl
    return [(o["apgcode"], [rle_grid(g) for g in o["generations"]]) for o in objects]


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
    for line, (code, _) in zip(lines, objects):
        assert line.startswith(code + ": "), (line, code)


def check_png(image, objects):
    assert image.format == "PNG", image.format
    pixels = rgb_reader(image)
    width = max([2 * MARGIN] + [MARGIN + sum(p[0] * CELL + MARGIN for p in phases)
                                for _, phases in objects])
    height = MARGIN + sum(max(p[1] for p in phases) * CELL + MARGIN for _, phases in objects)
    assert image.size == (width, height), (image.size, (width, height))
    y = MARGIN
    for code, phases in objects:
        x = MARGIN
        for g, phase in enumerate(phases):
            check_phase(pixels, x, y, phase, (code, "phase", g))
            x += phase[0] * CELL + MARGIN
        y += max(p[1] for p in phases) * CELL + MARGIN
    # Nothing else is drawn: every blue pixel belongs to a live cell checked above.
    on = sum(len(p[2]) for _, phases in objects for p in phases) * (CELL - 1) ** 2
    counts = {colour: n for n, colour in image.convert("RGB").getcolors(1 << 20)}
    assert counts.get(ON, 0) == on, (counts.get(ON, 0), on)
    check_captions(image.info["Description"], objects)


def check_gif(image, objects):
    assert image.format == "GIF", image.format
    frames = [f.copy() for f in ImageSequence.Iterator(image)]
    want = math.lcm(*[len(phases) for _, phases in objects])
    assert len(frames) == want, (len(frames), want)
    assert image.info.get("loop") == 0, image.info  # for ever
    width = max([2 * MARGIN] + [2 * MARGIN + max(p[0] for p in phases) * CELL
                                for _, phases in objects])
    height = MARGIN + sum(max(p[1] for p in phases) * CELL + MARGIN for _, phases in objects)
    for f, frame in enumerate(frames):
        assert frame.size == (width, height), (frame.size, (width, height))
        assert frame.info.get("duration") == DELAY_MS, frame.info
        pixels = rgb_reader(frame)
        y = MARGIN
        for code, phases in objects:
            g = f % len(phases)
            check_phase(pixels, MARGIN, y, phases[g], (code, "frame", f, "phase", g))
            y += max(p[1] for p in phases) * CELL + MARGIN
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
