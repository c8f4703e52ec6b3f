# SPDX-License-Identifier: MIT
"""Searches of Life-like cellular automata from Python: oscillators, spaceships and parents.

    import quorvex
    search = quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1)
    for ship in search:
        print(ship.apgcode, ship.speed, ship.rle)

A Search is the engine's whole search state. Iterating it runs the search as the loop asks for
objects; run() searches for a budget; stop() (from any thread) and Ctrl+C end a run between two
steps and leave the search ready to go on; save()/Search.load() write and read the state files
of ``quorvex-cli --dump``/``--load``; split() cuts what is left into pieces.

Marks (the ``marks`` argument) come in two forms, told apart by their text:

* an RLE text (it has an ``x = ..., y = ...`` header): its box is placed at ``marks_at`` (row,
  column of the area, from 0) in generation ``marks_gen`` (a number, or ``"all"``), its live cells
  ON and its dead cells OFF, as ``quorvex-cli --marks`` places a pattern; its ``rule =`` is the
  search's rule when ``rule`` is not given;
* the marks format of ``quorvex-cli --marks``: rows of ``*`` (ON), ``.`` (OFF), ``?`` (free),
  ``X`` (excluded from choice) and ``F`` (frozen: one state in every generation), one
  generation after another with an empty row between them, as one string or as a list of
  strings (the rows, ``""`` between generations).

Objects are values (Object): their cells, RLE, apgcode, kind, period, motion, speed, population
and bounding box, ``to_dict()`` with the names of ``quorvex-cli --format jsonl``, and an SVG
picture of their phases for notebooks.
"""

import collections
import dataclasses
import os
import re
import sys
import tempfile

from . import _quorvex

__version__ = _quorvex.__version__

__all__ = [
    "Search",
    "Ships",
    "Object",
    "Progress",
    "ShipProgress",
    "RunResult",
    "Error",
    "StateError",
    "SYMMETRIES",
    "TRANSFORMS",
    "ENGINES",
    "SHIP_SYMMETRIES",
]

# The names of quorvex-cli's --symmetry, --transform and --engine, in the API's order.
SYMMETRIES = (
    "none",
    "mirror-x",
    "mirror-y",
    "diag-forward",
    "diag-backward",
    "origin",
    "mirror-both",
    "diag-both",
    "rot90",
    "eight-fold",
)
TRANSFORMS = (
    "none",
    "rot90",
    "rot180",
    "rot270",
    "flip-h",
    "flip-bkwd-diag",
    "flip-v",
    "flip-fwd-diag",
)
ENGINES = ("backtrack", "sat", "portfolio")
# The names of quorvex-cli ships' --symmetry, in the API's order.
SHIP_SYMMETRIES = ("none", "odd", "even", "gutter")
KINDS = ("still life", "oscillator", "spaceship", "glide-reflective spaceship", "flipping oscillator")
_STATES = ("prepared", "running", "paused", "finished")
_ENDS = ("finished", "objects", "calculations", "time", "stopped", "failed")
_ERROR_CODES = {
    1: "out of range",
    2: "bad rule",
    3: "needs square",
    4: "bad marks",
    5: "bad setting",
    6: "engine refused",
    7: "inconsistent",
    8: "wrong state",
    9: "read failed",
    10: "write failed",
    11: "engine message",
}
_WRONG_STATE = 8

# The API's Mark values.
_FREE, _ON, _OFF, _EXCLUDED, _FROZEN = range(5)
_MARK_CHARS = {"*": _ON, ".": _OFF, "?": _FREE, "X": _EXCLUDED, "F": _FROZEN}

# The window's colours, as the tool's --format svg draws them.
_SVG_ON, _SVG_OFF, _SVG_FRAME = "#0000ff", "#ffffff", "#808080"
_SVG_CELL, _SVG_MARGIN, _SVG_CAPTION = 10, 10, 16


ErrorInfo = collections.namedtuple("ErrorInfo", "code field message")
ErrorInfo.__doc__ = "One problem the engine reported: its kind, the field it is about, its words."


class Error(ValueError):
    """What the engine refused, in its own words; ``errors`` holds each problem (ErrorInfo)."""

    def __init__(self, errors):
        self.errors = list(errors)
        super().__init__("; ".join(e.message for e in self.errors))


class StateError(Error, RuntimeError):
    """A call the search's state does not allow (running a finished search, saving a running one)."""


def _raise_errors(raw):
    errors = [ErrorInfo(_ERROR_CODES.get(c, "engine message"), f, m) for c, f, m in raw]
    if any(code == _WRONG_STATE for code, _, _ in raw):
        raise StateError(errors)
    raise Error(errors)


def _refuse(field, message):
    raise Error([ErrorInfo("bad marks" if field == "marks" else "out of range", field, message)])


# --- Marks ----------------------------------------------------------------------------------

_RLE_HEADER = re.compile(r"^\s*x\s*=\s*(\d+)\s*,\s*y\s*=\s*(\d+)\s*(?:,\s*rule\s*=\s*(\S+))?", re.IGNORECASE)


def _is_rle(text):
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        return bool(_RLE_HEADER.match(line))
    return False


def _read_rle(text):
    """(width, height, rule or None, set of live (x, y)) of an RLE text."""
    lines = [line for line in text.splitlines() if not line.startswith("#")]
    while lines and not lines[0].strip():
        lines.pop(0)
    header = _RLE_HEADER.match(lines[0])
    width, height, rule = int(header.group(1)), int(header.group(2)), header.group(3)
    live = set()
    x = y = 0
    count = ""
    for ch in "".join(lines[1:]):
        if ch.isdigit():
            count += ch
            continue
        n = int(count) if count else 1
        count = ""
        if ch == "!":
            break
        if ch == "$":
            x, y = 0, y + n
        elif ch in "b.":
            x += n
        elif ch.isalpha():
            for i in range(n):
                live.add((x + i, y))
            x += n
        elif not ch.isspace():
            _refuse("marks", "the RLE holds '%s', which is no cell" % ch)
    for cx, cy in live:
        if cx >= width or cy >= height:
            _refuse(
                "marks",
                "the RLE has a live cell at (%d, %d), outside its box of %d x %d"
                % (cx, cy, width, height),
            )
    return width, height, rule, live


def _mark_rows(marks):
    """The marks format as a list of generations, each a list of row strings."""
    rows = marks.splitlines() if isinstance(marks, str) else list(marks)
    generations = [[]]
    for row in rows:
        if not isinstance(row, str):
            raise TypeError("marks: a list of strings, one for each row, was expected")
        row = row.rstrip("\r")
        if row == "":
            generations.append([])
        else:
            generations[-1].append(row)
    return generations


def _marks_bytes(marks, rows, cols, period, marks_at, marks_gen):
    """The API's marks (rows * cols * period, index (gen * rows + row) * cols + col) of a marks
    argument, and the rule its RLE names (or None)."""
    if marks is None:
        return b"", None
    grid = bytearray(rows * cols * period)

    def put(gen, row, col, value):
        grid[(gen * rows + row) * cols + col] = value

    if isinstance(marks, str) and _is_rle(marks):
        width, height, rule, live = _read_rle(marks)
        top, left = marks_at
        if top < 0 or left < 0 or top + height > rows or left + width > cols:
            _refuse(
                "marks",
                "the pattern's box of %d x %d at row %d, column %d does not fit in %d rows x %d columns"
                % (width, height, top, left, rows, cols),
            )
        if marks_gen == "all":
            gens = range(period)
        elif isinstance(marks_gen, int) and 0 <= marks_gen < period:
            gens = [marks_gen]
        else:
            _refuse("marks_gen", "marks_gen: %r is no generation of 0..%d or 'all'" % (marks_gen, period - 1))
        for gen in gens:
            for y in range(height):
                for x in range(width):
                    put(gen, top + y, left + x, _ON if (x, y) in live else _OFF)
        return bytes(grid), rule

    generations = _mark_rows(marks)
    if len(generations) > period:
        _refuse("marks", "marks for generation %d, but the period is %d" % (len(generations) - 1, period))
    frozen = set()
    for gen, block in enumerate(generations):
        if len(block) > rows:
            _refuse("marks", "more than %d rows in generation %d" % (rows, gen))
        for row, text in enumerate(block):
            if len(text) > cols:
                _refuse("marks", "generation %d, row %d: more than %d columns" % (gen, row, cols))
            for col, ch in enumerate(text):
                if ch not in _MARK_CHARS:
                    where = "generation %d, row %d, column %d" % (gen, row, col)
                    _refuse("marks", "%s: unknown mark %r (use * . ? X F)" % (where, ch))
                put(gen, row, col, _MARK_CHARS[ch])
                if ch == "F":
                    frozen.add((row, col))
    # A frozen cell has one state in every generation: the others may leave it free, no more.
    for row, col in frozen:
        for gen in range(period):
            value = grid[(gen * rows + row) * cols + col]
            if value not in (_FREE, _FROZEN):
                _refuse(
                    "marks",
                    "row %d, column %d is frozen, so it can only be F or ? in generation %d"
                    % (row, col, gen),
                )
            put(gen, row, col, _FROZEN)
    return bytes(grid), None


def _rule_key(rule):
    """What a rule text means (its canonical text), so that "23/3" and "B3/S23" are one rule; a
    text that is no rule keys as itself (the search refuses it with the engine's words)."""
    canonical, errors = _quorvex.canonical_rule(rule)
    return rule if canonical is None else canonical


# --- Objects --------------------------------------------------------------------------------


def _rle_data(width, height, live):
    """RLE data lines of at most 70 characters, as the tool writes them."""
    text, line = [], ""

    def token(t):
        nonlocal line
        if line and len(line) + len(t) > 70:
            text.append(line)
            line = ""
        line += t

    def run_token(count, tag):
        return tag if count == 1 else "%d%s" % (count, tag)

    pending_rows = 0
    for y in range(height):
        runs = []
        for x in range(width):
            on = (x, y) in live
            if runs and runs[-1][1] == on:
                runs[-1][0] += 1
            else:
                runs.append([1, on])
        if runs and not runs[-1][1]:
            runs.pop()
        if not runs:
            pending_rows += 1
            continue
        if pending_rows > 0:
            token(run_token(pending_rows, "$"))
        for count, on in runs:
            token(run_token(count, "o" if on else "b"))
        pending_rows = 1
    token("!")
    text.append(line)
    return "".join(t + "\n" for t in text)


def _box(cells):
    """(x, y, width, height) of a set of (x, y); (0, 0, 0, 0) when empty."""
    if not cells:
        return (0, 0, 0, 0)
    xs = [x for x, _ in cells]
    ys = [y for _, y in cells]
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def _escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


@dataclasses.dataclass(frozen=True)
class Object:
    """An object a search found, as a value.

    ``generations`` holds the live cells of each generation of the search as (x, y) = (column,
    row) of the search area, from 0; ``cells`` are those of generation 0 from the top left of
    its bounding box, as Golly's cell lists take them. ``bbox`` is (x, y, width, height) of
    generation 0 in the area. ``speed`` is None for an object that does not move.
    ``populations`` counts the live cells of each generation of its period; ``image`` and
    ``image_period`` say how a glide-reflective ship or flipping oscillator comes back as its
    mirrored or turned image ("none" and 0 for the others); ``islands`` holds each island's
    apgcode when the object is several that never interact; ``namespace`` is the census its
    apgcode belongs to ("b3s23"); ``rle`` is generation 0 as the tool writes it.
    """

    number: int = dataclasses.field(compare=False)
    generations: tuple
    rule: str
    classified: bool
    kind: str
    period: int
    dx: int
    dy: int
    speed: object
    apgcode: str
    not_classified: str = ""
    population: int = 0
    populations: object = None
    image: object = None
    image_period: int = 0
    islands: tuple = ()
    namespace: str = ""
    rle: str = ""

    @classmethod
    def _from_engine(cls, raw):
        (number, generations, classified, not_classified, _, kind_name) = raw[:6]
        period, dx, dy, speed, apgcode, rule = raw[6:12]
        population, populations, _, _, image, image_period, islands, namespace, rle = raw[12:]
        return cls(
            number=number,
            generations=generations,
            rule=rule,
            classified=classified,
            kind=kind_name if classified else "",
            period=period if classified else 0,
            dx=dx if classified else 0,
            dy=dy if classified else 0,
            speed=(speed or None) if classified else None,
            apgcode=apgcode if classified else "",
            not_classified=not_classified,
            population=population,
            populations=populations if classified else None,
            image=image if classified else None,
            image_period=image_period if classified else 0,
            islands=islands,
            namespace=namespace,
            rle=rle,
        )

    @property
    def bbox(self):
        return _box(self.generations[0] if self.generations else ())

    @property
    def cells(self):
        x0, y0, _, _ = self.bbox
        return [(x - x0, y - y0) for x, y in self.generations[0]] if self.generations else []

    def phase_rle(self, generation=0):
        """The RLE of one generation of the search, cut to its own bounding box."""
        cells = self.generations[generation]
        x0, y0, width, height = _box(cells)
        live = {(x - x0, y - y0) for x, y in cells}
        header = "x = %d, y = %d" % (width, height) + (", rule = %s" % self.rule if self.rule else "")
        return header + "\n" + _rle_data(width, height, live)

    @property
    def name(self):
        return self.apgcode if self.classified else "object"

    def to_dict(self):
        """The fields of the object's ``quorvex-cli --format jsonl`` line, under the same names
        and with the same values (the engine's writers give them)."""
        d = {"name": self.name, "rule": self.rule}
        if self.classified:
            d.update(kind=self.kind, period=self.period, dx=self.dx, dy=self.dy, speed=self.speed)
            d.update(image=self.image, image_period=self.image_period)
        d["population"] = self.population
        if self.classified:
            d["populations"] = list(self.populations)
            d["bbox"] = list(self.bbox[2:])
            d["apgcode"] = self.apgcode
            if len(self.islands) > 1:
                d["islands"] = list(self.islands)
        d["rle"] = self.rle
        if self.classified:
            d["namespace"] = self.namespace
        if self.not_classified:
            d["not_classified"] = self.not_classified
        return d

    def _phases(self):
        count = self.period if self.classified and 0 < self.period <= len(self.generations) else 1
        return [self.generations[g] for g in range(min(count, len(self.generations)))]

    def _repr_svg_(self):
        """Its phases side by side in the window's colours, under a caption."""
        phases = [(_box(cells), set(cells)) for cells in self._phases()]
        caption = self.apgcode or self.not_classified or "object"
        if self.classified:
            caption += " " + self.kind + (", " + self.speed if self.speed else ", period %d" % self.period)
        width = _SVG_MARGIN + sum(b[2] * _SVG_CELL + _SVG_MARGIN for b, _ in phases)
        width = max(width, 2 * _SVG_MARGIN + 7 * len(caption))
        height = _SVG_MARGIN + _SVG_CAPTION + max([b[3] for b, _ in phases] + [0]) * _SVG_CELL + _SVG_MARGIN
        out = [
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            % (width, height, width, height),
            '<rect x="0" y="0" width="%d" height="%d" fill="%s"/>' % (width, height, _SVG_OFF),
            "<title>%s</title>" % _escape(caption),
            '<text x="%d" y="%d" font-family="sans-serif" font-size="12">%s</text>'
            % (_SVG_MARGIN, _SVG_MARGIN + 12, _escape(caption)),
        ]
        x = _SVG_MARGIN
        y = _SVG_MARGIN + _SVG_CAPTION
        for g, ((x0, y0, w, h), live) in enumerate(phases):
            out.append('<g class="phase" data-generation="%d">' % g)
            out.append(
                '<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                % (x, y, w * _SVG_CELL + 1, h * _SVG_CELL + 1, _SVG_FRAME)
            )
            for r in range(h):
                for c in range(w):
                    on = (x0 + c, y0 + r) in live
                    out.append(
                        '<rect%s x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                        % (
                            ' class="on"' if on else "",
                            x + c * _SVG_CELL + 1,
                            y + r * _SVG_CELL + 1,
                            _SVG_CELL - 1,
                            _SVG_CELL - 1,
                            _SVG_ON if on else _SVG_OFF,
                        )
                    )
            out.append("</g>")
            x += w * _SVG_CELL + _SVG_MARGIN
        out.append("</svg>")
        return "\n".join(out) + "\n"

    def __repr__(self):
        if not self.classified:
            return "<quorvex.Object %d: %s>" % (self.number, self.not_classified)
        motion = self.speed or "period %d" % self.period
        return "<quorvex.Object %d: %s, %s, %s>" % (self.number, self.apgcode, self.kind, motion)


# --- Runs -----------------------------------------------------------------------------------

Progress = collections.namedtuple("Progress", "calculations objects complete_columns cols seconds")
Progress.__doc__ = """Where a run is: its calculations, the search's objects, the complete columns
of generation 0 (of cols) and the seconds since the run began."""

ShipProgress = collections.namedtuple(
    "ShipProgress", "depth queued kept extended ships memory deepenings seconds"
)
ShipProgress.__doc__ = """Where a ship search is: the rows of the partial ships queued now, how
many are queued, kept (queued and their fronts) and extended in all, the ships found, the bytes
the partial ships take, the times the queue was pruned to fit the memory, and the seconds since
the run began."""


@dataclasses.dataclass
class RunResult:
    """How a run ended ("finished", "objects", "calculations", "time" or "stopped"), its
    calculations and the objects it found."""

    end: str
    calculations: int
    objects: list


def _tqdm_bar():
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm(total=None, unit=" col", desc="quorvex", leave=False)


class _ProgressReport:
    """The progress argument of a run: None, a callable taking a Progress, or True for a tqdm
    bar (a line on standard error when tqdm is missing)."""

    def __init__(self, progress, record=None):
        self.record = record or Progress
        self.callback = None
        self.bar = None
        if progress is True:
            self.bar = _tqdm_bar()
            self.callback = self._show if self.bar is not None else self._print
        elif progress:
            self.callback = progress

    def wanted(self):
        return self.callback is not None

    def __call__(self, *values):
        self.callback(self.record(*values))

    def _show(self, p):
        if isinstance(p, ShipProgress):
            # A ship search has no end in sight: the bar counts the rows it has reached.
            self.bar.unit = " row"
            self.bar.n = p.depth
            self.bar.set_postfix(queued=p.queued, ships=p.ships, refresh=False)
        else:
            self.bar.total = p.cols
            self.bar.n = p.complete_columns
            self.bar.set_postfix(calculations=p.calculations, objects=p.objects, refresh=False)
        self.bar.refresh()

    @staticmethod
    def _print(p):
        if isinstance(p, ShipProgress):
            line = "quorvex: depth %d, %d queued, %d partial ships kept, %d extended, %d ships, %.1f s" % (
                p.depth,
                p.queued,
                p.kept,
                p.extended,
                p.ships,
                p.seconds,
            )
        else:
            line = "quorvex: %d calculations, %d objects, %d of %d columns complete, %.1f s" % (
                p.calculations,
                p.objects,
                p.complete_columns,
                p.cols,
                p.seconds,
            )
        print(line, file=sys.stderr)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def _choice(field, names, value):
    if isinstance(value, int) and not isinstance(value, bool) and 0 <= value < len(names):
        return value
    if value in names:
        return names.index(value)
    message = "%s: unknown %s %r (choose %s)" % (field, field, value, ", ".join(names))
    raise Error([ErrorInfo("out of range", field, message)])


def _symmetry(value):
    """(the API's symmetry, a census name or ""): the tool's names, or the census's (C1, C2_4,
    D8_1, ...), which the engine resolves against the box's parity."""
    if isinstance(value, str) and value not in SYMMETRIES:
        return 0, value
    return _choice("symmetry", SYMMETRIES, value), ""


def _whole(field, value):
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        return value
    raise Error([ErrorInfo("out of range", field, "%s: %r is not a whole number" % (field, value))])


class _Runs:
    """What a box search and a ship search share: states, runs, iteration, stops and saves."""

    _Report = None  # the progress record the callbacks get

    def _adopt(self, search, threads):
        self._search = search
        self._threads = threads
        # Every object found through this value (runs, iteration, split), and those of them the
        # iteration has not handed out yet.
        self.objects = []
        self._unseen = collections.deque()

    @classmethod
    def _wrap(cls, search, threads=None):
        self = cls.__new__(cls)
        self._adopt(search, threads)
        return self

    # --- State

    @property
    def state(self):
        """"prepared", "running", "paused" (at an object) or "finished"."""
        return _STATES[self._search.state()]

    @property
    def finished(self):
        return self.state == "finished"

    @property
    def objects_found(self):
        """Objects found since the search was made (a loaded state's earlier ones too)."""
        return self._search.objects_found()

    @property
    def calculations(self):
        """Calculations of every run of this value (not kept in saved states)."""
        return self._search.calculations()

    @property
    def threads(self):
        """The threads later runs use (None for a loaded state until set)."""
        return self._threads

    @threads.setter
    def threads(self, n):
        errors = self._search.set_threads(_whole("threads", n))
        if errors:
            _raise_errors(errors)
        self._threads = n

    def __repr__(self):
        return "<quorvex.Search %s, %d objects, %d calculations>" % (
            self.state,
            self.objects_found,
            self.calculations,
        )

    # --- Running

    def _take(self, raw):
        """The Objects of the engine's tuples, recorded in ``objects``."""
        found = [Object._from_engine(r) for r in raw]
        self.objects.extend(found)
        return found

    def _run(self, calculations, seconds, objects, report, progress_every, on_object):
        """One run of the engine; (end, calculations, the Objects found)."""
        callback = None
        if on_object is not None:
            callback = lambda raw: on_object(Object._from_engine(raw))  # noqa: E731
        raw = []
        try:
            end, calcs, _, errors = self._search.run(
                calculations or 0,
                float(seconds or 0),
                objects or 0,
                float(progress_every),
                raw,
                callback,
                report if report.wanted() else None,
            )
        except BaseException:
            # A run cut short by Ctrl+C or a failing callback returns nothing: the iteration
            # hands out what it found.
            self._unseen.extend(self._take(raw))
            raise
        found = self._take(raw)
        if errors:
            _raise_errors(errors)
        return _ENDS[end], calcs, found

    def run(
        self,
        max_objects=None,
        max_calculations=None,
        time_limit=None,
        progress=None,
        progress_every=0.5,
        on_object=None,
    ):
        """Searches until the budget (each None: no limit), stop(), Ctrl+C or the end; returns a
        RunResult. ``progress``: a callable given a Progress every ``progress_every`` seconds,
        or True for a tqdm bar; ``on_object``: a callable given each Object as it is found.
        Ctrl+C raises KeyboardInterrupt with the search stopped between two steps: running or
        iterating it again goes on where it was (the iteration first hands out what the cut
        run found)."""
        report = _ProgressReport(progress, self._Report)
        try:
            end, calculations, found = self._run(
                max_calculations, time_limit, max_objects, report, progress_every, on_object
            )
        finally:
            report.close()
        return RunResult(end, calculations, found)

    def iterate(self, progress=None, progress_every=0.5):
        """The objects one at a time, each searched for when the loop asks for it (one progress
        bar or callback for the whole loop). Each object is one run with an object budget of
        one; on several threads, which start again for every run, run() is the faster way."""
        report = _ProgressReport(progress, self._Report)
        try:
            while True:
                while self._unseen:
                    yield self._unseen.popleft()
                if self.finished:
                    return
                end, _, found = self._run(0, 0, 1, report, progress_every, None)
                self._unseen.extend(found)
                if end == "stopped" and not self._unseen:
                    return
        finally:
            report.close()

    def __iter__(self):
        return self.iterate()

    def stop(self):
        """Ends the run going on (on any thread) between two steps; asked while no run goes on,
        it ends the next run at once."""
        self._search.request_stop()

    # --- States and pieces

    def state_text(self):
        """The state file's text (bytes), as ``quorvex-cli --dump`` writes it."""
        text, errors = self._search.save()
        if text is None:
            _raise_errors(errors)
        return text

    def save(self, path):
        """Writes the state to path (replaced whole, never left half written)."""
        text = self.state_text()
        path = os.fspath(path)
        folder = os.path.dirname(os.path.abspath(path))
        fd, scratch = tempfile.mkstemp(dir=folder, prefix=".quorvex-", suffix=".tmp")
        try:
            with os.fdopen(fd, "wb") as out:
                out.write(text)
                out.flush()
                os.fsync(out.fileno())
            os.replace(scratch, path)
        except BaseException:
            os.unlink(scratch)
            raise
        folder_fd = os.open(folder, os.O_RDONLY)
        try:
            os.fsync(folder_fd)
        finally:
            os.close(folder_fd)

    @classmethod
    def from_state_text(cls, text):
        if isinstance(text, str):
            text = text.encode()
        search, errors = cls._load_raw(bytes(text))
        if search is None:
            _raise_errors(errors)
        return cls._wrap(search)

    @classmethod
    def load(cls, path):
        """A search from a state file (of save() or ``quorvex-cli --dump``), ready to run."""
        with open(path, "rb") as f:
            return cls.from_state_text(f.read())

    def __reduce__(self):
        # Pickled as its state text, so that pieces can go to other processes
        # (multiprocessing); what ``objects`` holds stays here.
        return (type(self)._unpickle, (self.state_text(), self._threads))

    @classmethod
    def _unpickle(cls, text, threads):
        search = cls.from_state_text(text)
        if threads is not None:
            search.threads = threads
        return search


class Search(_Runs):
    """A box search: rows x cols cells over period generations, moved (dx, dy) each period.

    ``symmetry``, ``transform`` and ``engine`` take the names of quorvex-cli's options (see
    SYMMETRIES, TRANSFORMS, ENGINES; ``symmetry`` also the census's names such as "C2_4" or
    "D8_1", which the box's parity must fit); ``rule`` any rule text the tool takes; ``marks`` an RLE
    text or the marks format (see the module's help); any other keyword is a setting of
    ``quorvex-cli --set`` (max_on_gen0=12, near_distance=2, ...). Bad arguments raise Error (a
    ValueError) with the engine's words.
    """

    def __init__(
        self,
        rows=15,
        cols=35,
        period=2,
        dx=0,
        dy=0,
        symmetry="none",
        rule=None,
        marks=None,
        *,
        transform="none",
        engine="backtrack",
        threads=1,
        marks_at=(0, 0),
        marks_gen=0,
        **settings,
    ):
        rows, cols, period = _whole("rows", rows), _whole("cols", cols), _whole("period", period)
        # A size the engine will refuse is refused before the marks are drawn for it.
        if marks is not None and (rows <= 0 or cols <= 0 or period <= 0 or rows * cols * period > 1 << 26):
            marks = None
        mark_bytes, marks_rule = _marks_bytes(marks, rows, cols, period, marks_at, marks_gen)
        if rule is None:
            rule = marks_rule or "B3/S23"
        elif marks_rule is not None and _rule_key(marks_rule) != _rule_key(rule):
            raise Error(
                [
                    ErrorInfo(
                        "bad rule",
                        "rule",
                        "the marks' RLE is of rule %s, not of rule %s" % (marks_rule, rule),
                    )
                ]
            )
        if not isinstance(rule, str):
            raise Error([ErrorInfo("bad rule", "rule", "rule: %r is no rule text" % (rule,))])
        named = [(name, _whole(name, value)) for name, value in settings.items()]
        search, errors = _quorvex.make(
            rows,
            cols,
            period,
            _whole("dx", dx),
            _whole("dy", dy),
            _choice("transform", TRANSFORMS, transform),
            *_symmetry(symmetry),
            rule,
            mark_bytes,
            named,
            _whole("threads", threads),
            _choice("engine", ENGINES, engine),
        )
        if search is None:
            _raise_errors(errors)
        self._adopt(search, threads)

    _load_raw = staticmethod(_quorvex.load)

    def split(self, n):
        """What is left, cut into at most n searches that together find exactly what this one
        would still find (as ``quorvex-cli --split`` cuts); objects met while cutting are this
        search's (in ``objects`` and its iteration). This search is finished afterwards."""
        raw = []
        pieces, errors = self._search.split(_whole("pieces", n), raw)
        self._unseen.extend(self._take(raw))
        if errors:
            _raise_errors(errors)
        return [Search._wrap(p, self._threads) for p in pieces]


def _text_of(field, value):
    """A pattern argument: None, a pattern text, or a path to a pattern file."""
    if value is None:
        return ""
    if isinstance(value, os.PathLike):
        with open(value) as f:
            return f.read()
    if not isinstance(value, str):
        raise Error([ErrorInfo("bad marks", field, "%s: a pattern text or a path was expected" % field)])
    return value


class Ships(_Runs):
    """Spaceships of any length, as ``quorvex-cli ships`` searches them: a speed (``"c/4"``,
    ``"2c/5"``), a width, a left-right symmetry (SHIP_SYMMETRIES: none, odd, even, gutter) and a
    rule, with no box in the direction of motion; the shortest ship first.

    ``all``: every ship, not only the first; ``glide``: glide-reflective (after p generations
    the mirror image); ``max_length``: rows of the longest phase at most (0: any); ``memory``:
    MiB the partial ships may take before the search deepens (0: a quarter of the machine's);
    ``threads``: workers (the ships are the same for any number). ``front`` / ``back``: a
    pattern (RLE or plaintext, as text or an ``os.PathLike`` path) of the ship's first rows from
    its front or its last rows ending with its back, its left edge at ``front_at`` /
    ``back_at`` (None: centred under a symmetry, else at column 0).

    Its objects are Objects whose generations are the phases over one window of the ship's
    width; ``calculations`` counts the partial ships extended. Iteration, run(), stop(), Ctrl+C,
    save()/Ships.load() (the state files of ``quorvex-cli ships --dump``/``--load``) work as for
    a Search; ``conclusion`` says what a finished search proved, in the tool's words.
    """

    _Report = ShipProgress
    _load_raw = staticmethod(_quorvex.load_ships)

    def __init__(
        self,
        speed="c/2",
        width=None,
        symmetry="none",
        rule="B3/S23",
        *,
        all=False,
        glide=False,
        max_length=0,
        memory=0,
        threads=1,
        front=None,
        front_at=None,
        back=None,
        back_at=None,
    ):
        if width is None:
            raise Error([ErrorInfo("out of range", "width", "width: the ship's width is required")])
        if not isinstance(speed, str):
            raise Error([ErrorInfo("out of range", "speed", "speed: %r is no speed such as 'c/4'" % (speed,))])
        if not isinstance(rule, str):
            raise Error([ErrorInfo("bad rule", "rule", "rule: %r is no rule text" % (rule,))])
        search, errors = _quorvex.make_ships(
            speed,
            _whole("width", width),
            _choice("symmetry", SHIP_SYMMETRIES, symmetry),
            bool(glide),
            rule,
            bool(all),
            _whole("max_length", max_length),
            _whole("memory", memory),
            _whole("threads", threads),
            _text_of("front", front),
            -1 if front_at is None else _whole("front_at", front_at),
            _text_of("back", back),
            -1 if back_at is None else _whole("back_at", back_at),
        )
        if search is None:
            _raise_errors(errors)
        self._adopt(search, threads)

    @property
    def progress(self):
        """Where the search is (a ShipProgress; its seconds are 0 outside a run)."""
        return ShipProgress(*self._search.progress())

    @property
    def conclusion(self):
        """What the finished search proved, as the tool closes ("No spaceship of speed c/5,
        width 13 and odd symmetry exists at any length.", "Search completed: 3 ships of ...");
        "" before then, and for a search of the first ship that found it."""
        return self._search.conclusion()

    @classmethod
    def from_state_text(cls, text):
        ships = super().from_state_text(text)
        ships._threads = 1
        return ships

    def __repr__(self):
        return "<quorvex.Ships %s, %d ships, %d partial ships extended>" % (
            self.state,
            self.objects_found,
            self.calculations,
        )

