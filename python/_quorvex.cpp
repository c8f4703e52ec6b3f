// SPDX-License-Identifier: MIT
// quorvex._quorvex: the public API (quorvex.h) as Python sees it, kept thin on purpose. Every
// call maps onto one API function, takes plain Python values (ints, strings, bytes) and gives
// plain values back; errors come back as values (lists of (code, field, message) tuples) for
// the pure-Python layer (quorvex/__init__.py) to raise, so the words stay the engine's.
//
// The GIL is released while the engine works. The observer takes it back only for what must
// touch Python: an object found, a progress call, and a look at pending signals at most every
// SIGNAL_POLL so that Ctrl+C ends the run between two steps (the search stays resumable).
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <quorvex.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;
// Often enough that Ctrl+C feels immediate, rarely enough that the GIL costs nothing.
constexpr auto SIGNAL_POLL = std::chrono::milliseconds(50);

py::list error_list(const std::vector<quorvex::Error>& errors) {
    py::list out;
    for (const quorvex::Error& e : errors)
        out.append(py::make_tuple(static_cast<int>(e.code), e.field, e.message));
    return out;
}

// (number, generations, classified, not_classified, kind, kind_name, period, dx, dy, speed,
// apgcode, rule, population, populations, width, height, image, image_period, islands,
// census_rule, rle). generations is already the Object's value: a tuple of generations, each a
// tuple of (x, y) = (column, row) in row order, built here rather than in Python because a
// long search hands over thousands of objects (and tuples of numbers are what Python's
// collector soon stops tracking).
py::tuple object_tuple(const quorvex::FoundObject& o) {
    py::tuple generations(o.generations.size());
    for (size_t g = 0; g < o.generations.size(); ++g) {
        const std::vector<quorvex::CellPosition>& gen = o.generations[g];
        py::tuple cells(gen.size());
        for (size_t i = 0; i < gen.size(); ++i) cells[i] = py::make_tuple(gen[i].col, gen[i].row);
        generations[g] = std::move(cells);
    }
    return py::make_tuple(o.number, std::move(generations), o.classified, o.not_classified,
                          static_cast<int>(o.kind), o.kind_name, o.period, o.dx, o.dy, o.speed,
                          o.apgcode, o.rule, o.population, py::tuple(py::cast(o.populations)),
                          o.width, o.height, o.image, o.image_period,
                          py::tuple(py::cast(o.islands)), o.census_rule, o.rle);
}

// A progress report as the arguments of the Python callback.
py::tuple progress_args(const quorvex::Progress& p) {
    return py::make_tuple(p.calculations, p.objects, p.complete_columns, p.cols, p.seconds);
}
py::tuple progress_args(const quorvex::ShipProgress& p) {
    return py::make_tuple(p.depth, p.queued, p.kept, p.extended, p.ships, p.memory, p.deepenings,
                          p.seconds);
}

// One observer for both searches: Base is the API's observer class, Target the search it
// reports on and Report its progress record.
template <class Base, class Target, class Report> class PyObserverOf : public Base {
  public:
    PyObserverOf(py::list found, py::object on_object, py::object on_progress)
        : found_(std::move(found)), on_object_(std::move(on_object)),
          on_progress_(std::move(on_progress)) {}

    void object_found(const Target&, const quorvex::FoundObject& o) override {
        py::gil_scoped_acquire gil;
        py::tuple raw = object_tuple(o);
        found_.append(raw);
        if (failure_ || on_object_.is_none()) return;
        try {
            on_object_(raw);
        } catch (py::error_already_set& e) {
            fail(std::move(e));
        }
    }

    void progress(const Report& p) override {
        py::gil_scoped_acquire gil;
        if (failure_ || on_progress_.is_none()) return;
        try {
            on_progress_(*progress_args(p));
        } catch (py::error_already_set& e) {
            fail(std::move(e));
        }
    }

    bool should_stop() override {
        // A callback that failed on a worker stops the run at the next step, without the GIL.
        if (failed_.load(std::memory_order_relaxed)) return true;
        const Clock::time_point now = Clock::now();
        if (now < next_signal_check_) return false;
        next_signal_check_ = now + SIGNAL_POLL;
        py::gil_scoped_acquire gil;
        // Runs the Python signal handlers (on the main thread only); SIGINT's raises
        // KeyboardInterrupt here.
        if (PyErr_CheckSignals() != 0) fail(py::error_already_set());
        return failed_.load(std::memory_order_relaxed);
    }

    // With the GIL held.
    void raise_failure() {
        if (failure_) {
            py::error_already_set e = std::move(*failure_);
            failure_.reset();
            throw e;
        }
    }

    ~PyObserverOf() override {
        // The stored exception and the callables are Python objects.
        py::gil_scoped_acquire gil;
        failure_.reset();
        found_ = py::list();
        on_object_ = py::object();
        on_progress_ = py::object();
    }

  private:
    // With the GIL held: the first failure is the one raised.
    void fail(py::error_already_set e) {
        if (failure_) return;
        failure_ = std::move(e);
        failed_.store(true, std::memory_order_relaxed);
    }

    py::list found_;
    py::object on_object_;
    py::object on_progress_;
    std::optional<py::error_already_set> failure_; // under the GIL
    std::atomic<bool> failed_{false};
    // The first poll of a run looks at once (a Ctrl+C pressed just before it counts).
    Clock::time_point next_signal_check_{};
};

using PyObserver = PyObserverOf<quorvex::SearchObserver, quorvex::Search, quorvex::Progress>;
using PyShipObserver =
    PyObserverOf<quorvex::ShipSearchObserver, quorvex::ShipSearch, quorvex::ShipProgress>;

// A search as Python holds it: the API's opaque search and nothing else.
struct PySearch {
    quorvex::SearchPtr search;
};

quorvex::Search& checked(PySearch& s) {
    if (!s.search) throw py::value_error("this search holds nothing (it was never made)");
    return *s.search;
}

// (search or None, errors)
py::tuple make(int rows, int cols, int period, int dx, int dy, int transform, int symmetry,
               const std::string& symmetry_name, const std::string& rule, const py::bytes& marks,
               const std::vector<std::pair<std::string, int>>& settings, int threads, int engine) {
    quorvex::SearchSpec spec;
    spec.rows = rows;
    spec.cols = cols;
    spec.period = period;
    spec.dx = dx;
    spec.dy = dy;
    spec.transform = static_cast<quorvex::Transform>(transform);
    spec.symmetry = static_cast<quorvex::Symmetry>(symmetry);
    spec.symmetry_name = symmetry_name;
    spec.rule = rule;
    const std::string mark_bytes = marks;
    spec.marks.reserve(mark_bytes.size());
    for (char m : mark_bytes) spec.marks.push_back(static_cast<quorvex::Mark>(m));
    for (const auto& [name, value] : settings) spec.settings.push_back({name, value});
    spec.threads = threads;
    spec.engine = static_cast<quorvex::Engine>(engine);
    std::vector<quorvex::Error> errors = quorvex::validate(spec);
    quorvex::SearchPtr search;
    if (errors.empty()) {
        py::gil_scoped_release release; // preparing a large box takes a while
        search = quorvex::make_search(spec, errors);
    }
    if (!search) return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(PySearch{std::move(search)}, py::list());
}

// (end, calculations, objects, errors)
py::tuple run(PySearch& s, int64_t calculations, double seconds, int64_t objects,
              double progress_every, py::list found, py::object on_object, py::object on_progress) {
    quorvex::Search& search = checked(s);
    quorvex::Budget budget;
    budget.calculations = calculations;
    budget.seconds = seconds;
    budget.objects = objects;
    budget.progress_every = on_progress.is_none() ? 0 : progress_every;
    PyObserver observer(std::move(found), std::move(on_object), std::move(on_progress));
    quorvex::RunResult r;
    {
        py::gil_scoped_release release;
        r = quorvex::run(search, budget, &observer);
    }
    observer.raise_failure();
    return py::make_tuple(static_cast<int>(r.end), r.calculations, r.objects, error_list(r.errors));
}

// (text or None, errors)
py::tuple save(PySearch& s) {
    std::ostringstream out;
    std::vector<quorvex::Error> errors;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = quorvex::save(checked(s), out, errors);
    }
    if (!ok) return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(py::bytes(out.str()), py::list());
}

py::tuple load(const py::bytes& text) {
    std::istringstream in{std::string(text)};
    std::vector<quorvex::Error> errors;
    quorvex::SearchPtr search;
    {
        py::gil_scoped_release release;
        search = quorvex::load(in, errors);
    }
    if (!search) return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(PySearch{std::move(search)}, py::list());
}

// (pieces, errors)
py::tuple split(PySearch& s, int pieces, py::list found) {
    quorvex::Search& search = checked(s);
    PyObserver observer(std::move(found), py::none(), py::none());
    std::vector<quorvex::Error> errors;
    std::vector<quorvex::SearchPtr> parts;
    {
        py::gil_scoped_release release;
        parts = quorvex::split(search, pieces, &observer, errors);
    }
    observer.raise_failure();
    py::list out;
    for (quorvex::SearchPtr& p : parts) out.append(PySearch{std::move(p)});
    return py::make_tuple(out, error_list(errors));
}

py::list set_threads(PySearch& s, int threads) {
    std::vector<quorvex::Error> errors;
    quorvex::set_threads(checked(s), threads, errors);
    return error_list(errors);
}

// --- The ship search ---

struct PyShips {
    quorvex::ShipSearchPtr search;
};

quorvex::ShipSearch& checked(PyShips& s) {
    if (!s.search) throw py::value_error("this ship search holds nothing (it was never made)");
    return *s.search;
}

// (search or None, errors)
py::tuple make_ships(const std::string& speed, int width, int symmetry, bool glide,
                     const std::string& rule, bool every_ship, int max_length, int64_t memory_mib,
                     int threads, const std::string& front, int front_at, const std::string& back,
                     int back_at) {
    quorvex::ShipSpec spec;
    spec.speed = speed;
    spec.width = width;
    spec.symmetry = static_cast<quorvex::ShipSymmetry>(symmetry);
    spec.glide = glide;
    spec.rule = rule;
    spec.every_ship = every_ship;
    spec.max_length = max_length;
    spec.memory_mib = memory_mib;
    spec.threads = threads;
    spec.front = front;
    spec.front_at = front_at;
    spec.back = back;
    spec.back_at = back_at;
    std::vector<quorvex::Error> errors;
    quorvex::ShipSearchPtr search;
    {
        py::gil_scoped_release release;
        search = quorvex::make_ship_search(spec, errors);
    }
    if (!search) return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(PyShips{std::move(search)}, py::list());
}

// (end, calculations, objects, errors)
py::tuple run_ships(PyShips& s, int64_t calculations, double seconds, int64_t objects,
                    double progress_every, py::list found, py::object on_object,
                    py::object on_progress) {
    quorvex::ShipSearch& search = checked(s);
    quorvex::Budget budget;
    budget.calculations = calculations;
    budget.seconds = seconds;
    budget.objects = objects;
    budget.progress_every = on_progress.is_none() ? 0 : progress_every;
    PyShipObserver observer(std::move(found), std::move(on_object), std::move(on_progress));
    quorvex::RunResult r;
    {
        py::gil_scoped_release release;
        r = quorvex::run(search, budget, &observer);
    }
    observer.raise_failure();
    return py::make_tuple(static_cast<int>(r.end), r.calculations, r.objects, error_list(r.errors));
}

py::tuple save_ships(PyShips& s) {
    std::string bytes;
    std::vector<quorvex::Error> errors;
    if (!quorvex::save_text(checked(s), bytes, errors))
        return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(py::bytes(bytes), py::list());
}

py::tuple load_ships(const py::bytes& bytes) {
    const std::string text = bytes;
    std::vector<quorvex::Error> errors;
    quorvex::ShipSearchPtr search;
    {
        py::gil_scoped_release release;
        search = quorvex::load_ship_text(text, errors);
    }
    if (!search) return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(PyShips{std::move(search)}, py::list());
}

// (canonical text, []) or (None, errors).
py::tuple canonical_rule(const std::string& rule) {
    std::string canonical;
    std::vector<quorvex::Error> errors;
    if (!quorvex::canonical_rule(rule, canonical, errors))
        return py::make_tuple(py::none(), error_list(errors));
    return py::make_tuple(canonical, py::list());
}

py::tuple ship_progress_of(PyShips& s) {
    return progress_args(quorvex::progress(checked(s)));
}

} // namespace

PYBIND11_MODULE(_quorvex, m) {
    m.doc() = "The Quorvex search library's public API; use the quorvex package over it.";
    m.attr("__version__") = QRV_VERSION;
    py::class_<PySearch>(m, "Search")
        .def("state", [](PySearch& s) { return static_cast<int>(quorvex::state(checked(s))); })
        .def("objects_found", [](PySearch& s) { return quorvex::objects_found(checked(s)); })
        .def("calculations", [](PySearch& s) { return quorvex::calculations(checked(s)); })
        // Safe while another thread is inside run: the API's stop flag is all it touches.
        .def(
            "request_stop", [](PySearch& s) { quorvex::request_stop(checked(s)); },
            py::call_guard<py::gil_scoped_release>())
        .def("set_threads", &set_threads)
        .def("run", &run)
        .def("save", &save)
        .def("split", &split);
    m.def("make", &make);
    m.def("load", &load);
    py::class_<PyShips>(m, "Ships")
        .def("state", [](PyShips& s) { return static_cast<int>(quorvex::state(checked(s))); })
        .def("objects_found", [](PyShips& s) { return quorvex::objects_found(checked(s)); })
        .def("calculations", [](PyShips& s) { return quorvex::calculations(checked(s)); })
        .def(
            "request_stop", [](PyShips& s) { quorvex::request_stop(checked(s)); },
            py::call_guard<py::gil_scoped_release>())
        .def("set_threads",
             [](PyShips& s, int threads) {
                 std::vector<quorvex::Error> errors;
                 quorvex::set_threads(checked(s), threads, errors);
                 return error_list(errors);
             })
        .def("progress", &ship_progress_of)
        .def("conclusion", [](PyShips& s) { return quorvex::conclusion(checked(s)); })
        .def("run", &run_ships)
        .def("save", &save_ships);
    m.def("make_ships", &make_ships);
    m.def("canonical_rule", &canonical_rule);
    m.def("load_ships", &load_ships);
}
