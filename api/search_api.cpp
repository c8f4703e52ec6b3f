// SPDX-License-Identifier: MIT
// The library's search object over control's pieces and threads, files' states and the engine's
// record. A quorvex::Search owns everything its calls change: the record a run on one thread
// searches, the remaining work as pieces (a search that was split, run on threads or loaded from
// a file of several pieces), its counts, its state and its stop flag. What the engine says while
// a call works goes through a report sink of the calling thread into that call's errors, never
// through the front end's sink.
#include "api/object_value.h"
#include "api/quorvex.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <mutex>
#include <ostream>

#include "control/error_report.h"
#include "control/parallel_search.h"
#include "control/pieces.h"
#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/census_symmetry.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/trail.h"
#include "files/dump_file.h"
#include "files/object_info.h"
#include "files/object_output.h"

namespace quorvex {

class Search {
  public:
    // What every record of the search is built from: its settings and marks (never a file).
    SearchSource source;
    // The record a run on one thread searches, built once; head is the first cell of its
    // order, where every piece is entered from.
    PieceRecord record;
    // The record holds the first piece of what is left (else it is in its base state).
    bool record_active = false;
    std::vector<Piece> pieces; // the rest of what is left
    // A second record for saving pieces beside the active one, built when first needed.
    PieceRecord scratch;
    int threads = 1;

    std::atomic<int> state{static_cast<int>(SearchState::PREPARED)};
    std::atomic<bool> stop{false};
    std::atomic<int64_t> objects{0};
    std::atomic<int64_t> calcs{0};
    // Set by every call that reads or changes the search for its duration; a call that finds it
    // set (another thread's run, or the observer of a run calling back) is in the wrong state.
    std::atomic<bool> busy{false};
};

void describe_captured(const CapturedObject& captured, FoundObject& object) {
    object.rule = captured.rule;
    object.census_rule = captured.census_rule;
    object.population = population(captured.gen0);
    object.rle = object_rle(captured);
    if (!captured.classified) {
        object.not_classified = captured.not_classified;
        return;
    }
    const ObjectInfo& info = captured.info;
    object.classified = true;
    object.kind = static_cast<ObjectKind>(info.kind);
    object.kind_name = object_kind_name(info.kind);
    object.period = info.period;
    object.dx = info.dx;
    object.dy = info.dy;
    object.speed = info.speed;
    object.apgcode = info.apgcode;
    object.populations = info.populations;
    object.width = info.width;
    object.height = info.height;
    object.image = orientation_name(info.image);
    object.image_period = info.image_period;
    object.islands = captured.islands;
}

namespace {

using Clock = std::chrono::steady_clock;

// Holds the search's busy flag, when it was free, for the call's duration.
class BusyGuard {
  public:
    explicit BusyGuard(Search& search) : search_(search) {
        bool expected = false;
        owned_ = search_.busy.compare_exchange_strong(expected, true);
    }
    ~BusyGuard() {
        if (owned_) search_.busy = false;
    }
    bool owns_lock() const { return owned_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

  private:
    Search& search_;
    bool owned_ = false;
};

// --- What the engine says, as errors ---------------------------------------------------------

// The sink of one call: installed on its thread, and taken by every thread control starts for
// it (workers, cutters, rival solvers), so that what any of them says lands in the call's
// errors. Boxes become errors; the status, the title and repaints are the window's and dropped.
class CapturingSink final : public ReportSink {
  public:
    CapturingSink(std::vector<Error>& into, ErrorCode c) : errors(&into), code(c) {}
    void error(std::string_view text) override { capture(text); }
    void message(std::string_view text) override { capture(text); }

    std::mutex mutex; // workers report at once
    std::vector<Error>* errors;
    std::atomic<ErrorCode> code;

  private:
    void capture(std::string_view text) {
        std::string message(text);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        std::lock_guard lock(mutex);
        errors->push_back(Error{code.load(), "", message});
    }
};

// For its lifetime, what the engine shows on this thread (and the threads started for the call)
// becomes errors of the code. The threads have ended when it ends: control joins them.
class CaptureScope {
  public:
    CaptureScope(std::vector<Error>& errors, ErrorCode code)
        : sink_(errors, code), outer_sink_(install_thread_report_sink(&sink_)) {}
    ~CaptureScope() { install_thread_report_sink(outer_sink_); }
    void set_code(ErrorCode code) { sink_.code = code; }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

  private:
    CapturingSink sink_;
    ReportSink* outer_sink_;
};

Error error(ErrorCode code, std::string field, std::string message) {
    return Error{code, std::move(field), std::move(message)};
}

Error wrong_state(const char* call, SearchState now) {
    static const char* const NAMES[] = {"prepared", "running", "paused at an object", "finished"};
    return error(ErrorCode::WRONG_STATE, "",
                 std::string(call) + ": not while the search is " + NAMES[static_cast<int>(now)]);
}

// --- The SearchSpec as settings --------------------------------------------------------------

struct SpecField {
    const char* name;
    int SearchSpec::*member;
    int SearchSettings::*field;
};
const SpecField SIZE_FIELDS[] = {
    {"rows", &SearchSpec::rows, &SearchSettings::row_count},
    {"cols", &SearchSpec::cols, &SearchSettings::col_count},
    {"period", &SearchSpec::period, &SearchSettings::gen_count},
    {"dx", &SearchSpec::dx, &SearchSettings::trans_x},
    {"dy", &SearchSpec::dy, &SearchSettings::trans_y},
};

// Settings the SearchSpec has members of its own for, and those a library run does not take.
const char* own_member_of(int SearchSettings::*field) {
    for (const SpecField& f : SIZE_FIELDS)
        if (f.field == field) return f.name;
    if (field == &SearchSettings::symmetry) return "symmetry";
    if (field == &SearchSettings::trans_rotation || field == &SearchSettings::trans_flip)
        return "transform";
    if (field == &SearchSettings::search_engine) return "engine";
    return nullptr;
}

constexpr int MAX_THREADS = 1024;

int grid_value(Mark mark) {
    switch (mark) {
    case Mark::ON:
        return GRID_ON;
    case Mark::OFF:
        return GRID_OFF;
    case Mark::EXCLUDED:
        return GRID_EXCLUDED;
    case Mark::FROZEN:
        return GRID_FROZEN;
    case Mark::FREE:
        break;
    }
    return GRID_UNKNOWN;
}

// The symmetry the SearchSpec asks for: its census name resolved in its box, else its Symmetry; -1
// with `why` when the name is unknown or does not fit the box.
int symmetry_of(const SearchSpec& spec, std::string& why) {
    if (spec.symmetry_name.empty()) return static_cast<int>(spec.symmetry);
    const CensusSymmetry* census = find_census_symmetry(spec.symmetry_name);
    if (census == nullptr) {
        why = "unknown symmetry '" + spec.symmetry_name + "'";
        return -1;
    }
    int symmetry = SYM_NONE;
    if (!resolve_census_symmetry(*census, spec.rows, spec.cols, symmetry, why)) return -1;
    return symmetry;
}

// The settings of a SearchSpec that validate accepted.
SearchSettings settings_of(const SearchSpec& spec) {
    SearchSettings st = default_search_settings();
    for (const SpecField& f : SIZE_FIELDS) st.*f.field = spec.*f.member;
    st.trans_rotation = static_cast<int>(spec.transform) & 3;
    st.trans_flip = static_cast<int>(spec.transform) >> 2;
    std::string why;
    st.symmetry = symmetry_of(spec, why);
    st.search_engine = static_cast<int>(spec.engine);
    st.rule_string = spec.rule;
    for (const Setting& s : spec.settings) st.*find_setting(s.name.c_str())->field = s.value;
    // A library run reports through its observer, never through the files of the settings.
    st.save_objects = 0;
    st.dump_interval = 0;
    st.partial_results_interval = 0;
    st.stop_each_calculation = 0;
    return st;
}

std::unique_ptr<DrawnGrid> grid_of(const SearchSpec& spec) {
    auto grid = std::make_unique<DrawnGrid>();
    resize_grid(grid->cells, spec.period, spec.cols, spec.rows, GRID_UNKNOWN);
    if (spec.marks.empty()) return grid;
    for (int g = 0; g < spec.period; ++g)
        for (int r = 0; r < spec.rows; ++r)
            for (int c = 0; c < spec.cols; ++c)
                grid->cells[g][c][r] = grid_value(
                    spec.marks[(static_cast<size_t>(g) * spec.rows + r) * spec.cols + c]);
    return grid;
}

// --- Objects as values -----------------------------------------------------------------------

FoundObject value_of(::Search& s, int64_t number) {
    FoundObject object;
    object.number = number;
    const SearchSettings& st = s.settings;
    for (int g = 0; g < st.gen_count; ++g) {
        std::vector<CellPosition>& cells = object.generations.emplace_back();
        for (int r = 1; r <= st.row_count; ++r)
            for (int c = 1; c <= st.col_count; ++c)
                if (find_cell(s, r, c, g)->state == ON) cells.push_back(CellPosition{r - 1, c - 1});
    }
    CapturedObject captured;
    if (const ::Error bad = capture_object(s, captured, true); bad.failed()) {
        object.not_classified = bad.message;
        return object;
    }
    describe_captured(captured, object);
    return object;
}

// --- States ----------------------------------------------------------------------------------

void to_base(PieceRecord& record) {
    ::Search& s = *record.search;
    undo_trail_to(s, 0);
    s.search_position = record.head;
    s.own.search_result = RESULT_PENDING;
}

// Everything left, as pieces (the record's first); the record is left in its base state.
std::vector<Piece> all_pieces(Search& a) {
    std::vector<Piece> pieces;
    if (a.record_active) {
        pieces.push_back(piece_of(*a.record.search));
        to_base(a.record);
        a.record_active = false;
    }
    for (Piece& p : a.pieces) pieces.push_back(std::move(p));
    a.pieces.clear();
    return pieces;
}

void write_state_of(::Search& s, FILE* out, int64_t solutions) {
    const int kept = s.own.solutions_found;
    s.own.solutions_found = static_cast<int>(std::min<int64_t>(solutions, INT_MAX));
    write_dump_text(s, out);
    s.own.solutions_found = kept;
}

// The state text of the search: the record as the tool saves it, then the other pieces (the
// first state written carries the objects found); a search with nothing left as completed.
bool state_text(Search& a, std::string& text) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    if (out == nullptr) return false;
    const int64_t found = a.objects.load();
    bool written = false;
    if (a.record_active) {
        write_state_of(*a.record.search, out, found);
        written = true;
    }
    if (!a.pieces.empty()) {
        PieceRecord& spare = a.record_active ? a.scratch : a.record;
        bool ok = spare.search != nullptr || build_piece_record(a.source, spare);
        for (const Piece& p : a.pieces) {
            if (!ok) break;
            if (!enter_piece(spare, p)) continue;
            write_state_of(*spare.search, out, written ? 0 : found);
            written = true;
            to_base(spare);
        }
        if (!ok) {
            std::fclose(out);
            std::free(buffer);
            return false;
        }
    }
    if (!written) {
        ::Search& s = *a.record.search;
        s.own.search_result = RESULT_EXHAUSTED;
        write_state_of(s, out, found);
        s.own.search_result = RESULT_PENDING;
    }
    std::fclose(out);
    text.assign(buffer, length);
    std::free(buffer);
    return true;
}

// The settings and marks of a record as a source of more records of its search.
void adopt_source(Search& a) {
    const ::Search& s = *a.record.search;
    a.source.edited = s.settings;
    a.source.drawn = std::make_unique<DrawnGrid>();
    a.source.drawn->cells = s.initial_grid;
    a.source.state_file.clear();
}

// --- Running ---------------------------------------------------------------------------------

// Calculations between two looks at the clock, the budget and the stop of a run on one thread.
constexpr int64_t CHECK_INTERVAL = 1000;

Clock::time_point after(Clock::time_point from, double seconds) {
    return seconds > 0 ? deadline_after(from, seconds) : Clock::time_point::max();
}

// A run of the library's search: its budget, its clocks and how it ended. On one thread it is the
// record's observer, and passes on to the caller's observer what the loop tells it.
struct RunContext final : RunObserver {
    RunContext(Search& a, const Budget& b, SearchObserver* o, Clock::time_point from)
        : search(a), budget(b), observer(o), start(from), deadline(after(from, b.seconds)),
          next_save(after(from, b.save_every)) {
        if (o != nullptr && b.progress_every > 0)
            progress_clock.start(after(from, b.progress_every) - from, from);
    }

    // The step boundary, every few calculations, where the run looks at its clock, its budget,
    // the stop flag and the observer.
    bool should_stop(::Search& s) override;
    void progress(::Search& s) override;

    Search& search;
    const Budget& budget;
    SearchObserver* observer;
    Clock::time_point start;
    Clock::time_point deadline;
    Clock::time_point next_save;
    RunEnd end = RunEnd::FINISHED;
    int64_t objects = 0;
    bool stopped = false;
    bool save_due = false; // the loop was asked to return for a periodic save
};

void stop_run(RunContext& c, ::Search& s, RunEnd why) {
    if (!c.stopped) c.end = why;
    c.stopped = true;
    s.stop_requested = true;
}

bool RunContext::should_stop(::Search& s) {
    if (budget.calculations > 0 && calculations_made(s) >= budget.calculations)
        stop_run(*this, s, RunEnd::CALCULATIONS);
    if (search.stop.load()) stop_run(*this, s, RunEnd::STOPPED);
    if (observer != nullptr && observer->should_stop()) stop_run(*this, s, RunEnd::STOPPED);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) stop_run(*this, s, RunEnd::TIME);
    // The save itself waits until the loop has returned, between two steps, as the tool's
    // saves do.
    if (observer != nullptr && now >= next_save && !save_due) {
        save_due = true;
        s.stop_requested = true;
    }
    return false; // stop_run has asked already, for its reason
}

void RunContext::progress(::Search& s) {
    observer->progress(Progress{calculations_made(s), search.objects.load(), s.complete_columns,
                                s.settings.col_count,
                                std::chrono::duration<double>(Clock::now() - start).count()});
}

// A periodic save between two steps; the run then goes on.
void save_between_steps(RunContext& c, ::Search& s) {
    c.save_due = false;
    s.stop_requested = false;
    std::string text;
    if (state_text(c.search, text)) c.observer->periodic_save(c.search, text);
    c.next_save = after(Clock::now(), c.budget.save_every);
}

// The record's object, counted and told; false when the run's object budget is reached.
bool report_object(RunContext& c, ::Search& s) {
    count_solution(s);
    const int64_t number = ++c.search.objects;
    ++c.objects;
    if (c.observer != nullptr) c.observer->object_found(c.search, value_of(s, number));
    return c.budget.objects <= 0 || c.objects < c.budget.objects;
}

// Runs the pieces in turn on the record, as the search thread runs a search.
void run_on_one_thread(RunContext& c) {
    Search& a = c.search;
    ::Search& s = *a.record.search;
    s.observer = &c;
    int64_t interval = CHECK_INTERVAL;
    if (c.budget.calculations > 0) interval = std::min(interval, c.budget.calculations);
    s.settings.screen_update_interval = static_cast<int>(interval);
    s.calc_count = 0;
    s.calc_total = 0;
    if (a.stop.load()) stop_run(c, s, RunEnd::STOPPED);
    int& result = s.own.search_result;
    while (!c.stopped) {
        if (!a.record_active) {
            if (a.pieces.empty()) break;
            Piece piece = std::move(a.pieces.front());
            a.pieces.erase(a.pieces.begin());
            if (!enter_piece(a.record, piece)) continue;
            a.record_active = true;
        }
        // A stop that comes while an object is reported ends the run before the loop backs up
        // from the object, so that the next run goes on from there.
        if (result == RESULT_PENDING && !s.stop_requested) result = run_search_step(s);
        if (s.stop_requested && c.save_due && !c.stopped && !a.stop.load()) {
            save_between_steps(c, s);
            continue;
        }
        if (s.stop_requested) {
            if (!c.stopped) stop_run(c, s, RunEnd::STOPPED);
            break;
        }
        if (result == RESULT_FOUND) {
            result = RESULT_PENDING;
            if (accept_object(s) && !report_object(c, s)) {
                c.end = RunEnd::OBJECTS;
                c.stopped = true;
            }
            continue;
        }
        // This piece is used up.
        to_base(a.record);
        a.record_active = false;
    }
    a.calcs += calculations_made(s);
    s.stop_requested = false;
    s.observer = nullptr;
}

// A run on several threads: what run_parallel tells it goes on to the caller's observer.
class ThreadedRun final : public ParallelObserver {
  public:
    explicit ThreadedRun(RunContext& c) : c_(c) {
        if (c.observer != nullptr && c.budget.progress_every > 0)
            progress_clock.period = after(c.start, c.budget.progress_every) - c.start;
    }
    bool write_object(::Search& s) override {
        const int64_t number = ++c_.search.objects;
        ++c_.objects;
        if (c_.observer != nullptr) c_.observer->object_found(c_.search, value_of(s, number));
        return true;
    }
    void progress(const ParallelProgress& p) override {
        c_.observer->progress(
            Progress{p.calculations, c_.search.objects.load(), p.complete_columns, p.col_count,
                     std::chrono::duration<double>(Clock::now() - c_.start).count()});
    }
    bool should_stop() override { return c_.observer != nullptr && c_.observer->should_stop(); }
    bool keeps_saves() const override { return c_.observer != nullptr && c_.budget.save_every > 0; }
    void saved_text(const std::string& text) override {
        c_.observer->periodic_save(c_.search, text);
    }

  private:
    RunContext& c_;
};

void run_on_threads(RunContext& c, RunResult& result) {
    Search& a = c.search;
    std::vector<Piece> pieces = all_pieces(a);
    std::vector<Piece> left;
    ParallelConfig config;
    config.threads = a.threads;
    config.max_objects = c.budget.objects;
    config.max_calculations = c.budget.calculations;
    config.time_limit = c.budget.seconds;
    config.stop_flag = &a.stop;
    config.pieces = &pieces;
    config.solutions_before = static_cast<int>(std::min<int64_t>(a.objects.load(), INT_MAX));
    config.pieces_left = &left;
    ThreadedRun observer(c);
    config.observer = &observer;
    if (c.observer != nullptr && c.budget.save_every > 0) config.save_every = c.budget.save_every;
    const ParallelOutcome outcome = run_parallel(a.source, config);
    a.calcs += outcome.calculations;
    result.calculations = outcome.calculations;
    switch (outcome.end) {
    case PARALLEL_COMPLETED:
        c.end = RunEnd::FINISHED;
        a.pieces.clear();
        return;
    case PARALLEL_OBJECTS:
        c.end = RunEnd::OBJECTS;
        break;
    case PARALLEL_CALCULATIONS:
        c.end = RunEnd::CALCULATIONS;
        break;
    case PARALLEL_TIME:
        c.end = RunEnd::TIME;
        break;
    case PARALLEL_SIGNAL:
        c.end = RunEnd::STOPPED;
        break;
    case PARALLEL_FAILED:
        c.end = RunEnd::FAILED;
        // The workers' own messages are in the errors already (their sink is this call's);
        // when they said nothing, what failed is still known.
        if (result.errors.empty())
            result.errors.push_back(error(ErrorCode::ENGINE_MESSAGE, "",
                                          "a thread of the run could not search its piece"));
        // Nothing was lost: a failed run leaves the pieces it did not search.
        break;
    }
    a.pieces = outcome.end == PARALLEL_FAILED && left.empty() ? std::move(pieces) : std::move(left);
}

} // namespace

// --- The calls -------------------------------------------------------------------------------

bool canonical_rule(const std::string& rule, std::string& canonical, std::vector<Error>& errors) {
    RuleRecord record;
    std::string message, note;
    if (!read_rule_text(rule, record, message, note)) {
        errors.push_back(error(ErrorCode::BAD_RULE, "rule", "rule: " + message));
        return false;
    }
    canonical = canonical_text(record);
    return true;
}

std::vector<Error> validate(const SearchSpec& spec) {
    std::vector<Error> errors;
    bool box_known = true;
    for (const SpecField& f : SIZE_FIELDS) {
        const SettingInfo& info = *find_setting(f.field);
        int value = 0;
        std::string why;
        if (!read_setting_value(info, std::to_string(spec.*f.member), value, why)) {
            errors.push_back(
                error(ErrorCode::OUT_OF_RANGE, f.name, std::string(f.name) + ": " + why));
            box_known = false;
        }
    }
    const int transform = static_cast<int>(spec.transform);
    std::string symmetry_why;
    const int symmetry = symmetry_of(spec, symmetry_why);
    if (transform < 0 || transform > 7) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "transform",
                               "transform: unknown transform '" + std::to_string(transform) + "'"));
    }
    if (!symmetry_why.empty()) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "symmetry", "symmetry: " + symmetry_why));
    } else if (symmetry < 0 || symmetry >= SYMMETRY_COUNT) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "symmetry",
                               "symmetry: unknown symmetry '" + std::to_string(symmetry) + "'"));
    }
    // The dialogs' words; the window and the tool then change the setting, the library refuses.
    if (spec.rows != spec.cols && symmetry >= 0 && symmetry < SYMMETRY_COUNT &&
        symmetry_needs_square(symmetry))
        errors.push_back(error(ErrorCode::NEEDS_SQUARE, "symmetry",
                               "symmetry: Current symmetry requires that rows and columns be "
                               "equal."));
    // An odd number of quarter turns (rot90, rot270 and the two diagonal flips) swaps rows and
    // columns.
    if (spec.rows != spec.cols && transform >= 0 && transform <= 7 && (transform & 1) != 0)
        errors.push_back(error(ErrorCode::NEEDS_SQUARE, "transform",
                               "transform: Current rotation setting requires that rows and "
                               "columns be equal."));

    RuleRecord rule;
    bool rule_read = false;
    {
        std::string why, note;
        rule_read = read_rule_text(spec.rule, rule, why, note);
        if (!rule_read) errors.push_back(error(ErrorCode::BAD_RULE, "rule", "rule: " + why));
    }
    if (rule_read && transform >= 0 && transform <= 7 && symmetry >= 0 &&
        symmetry < SYMMETRY_COUNT) {
        SearchSettings st = default_search_settings();
        st.symmetry = symmetry;
        st.trans_rotation = transform & 3;
        st.trans_flip = transform >> 2;
        const ::Error refused = rule_allows_settings(rule, st);
        if (refused.failed()) {
            std::string message = refused.message;
            while (!message.empty() && message.back() == '\n') message.pop_back();
            errors.push_back(error(ErrorCode::BAD_RULE, "rule", message));
        }
    }

    if (box_known && !spec.marks.empty()) {
        const size_t wanted = static_cast<size_t>(spec.rows) * spec.cols * spec.period;
        if (spec.marks.size() != wanted)
            errors.push_back(error(ErrorCode::BAD_MARKS, "marks",
                                   "marks: " + std::to_string(spec.marks.size()) +
                                       " marks for a box of " + std::to_string(wanted) +
                                       " cells (rows x columns x period)"));
        for (size_t i = 0; i < spec.marks.size(); ++i)
            if (static_cast<uint8_t>(spec.marks[i]) > static_cast<uint8_t>(Mark::FROZEN)) {
                errors.push_back(error(ErrorCode::BAD_MARKS, "marks",
                                       "marks: mark " + std::to_string(i) + " is no mark"));
                break;
            }
    }

    for (const Setting& set : spec.settings) {
        const SettingInfo* info = find_setting(set.name.c_str());
        if (info == nullptr) {
            errors.push_back(error(ErrorCode::BAD_SETTING, set.name,
                                   "no integer setting is called '" + set.name + "'"));
            continue;
        }
        if (const char* member = own_member_of(info->field)) {
            errors.push_back(
                error(ErrorCode::BAD_SETTING, set.name,
                      set.name + ": not settable here, the SearchSpec's " + member + " sets it"));
            continue;
        }
        if (info->access != ACCESS_USER) {
            errors.push_back(error(ErrorCode::BAD_SETTING, set.name,
                                   set.name + ": not settable here, " + info->instead));
            continue;
        }
        if (info->field == &SearchSettings::combine_only && set.value != 0) {
            errors.push_back(error(ErrorCode::BAD_SETTING, set.name,
                                   "combine_only: the library searches for objects; a combine "
                                   "search is the window's and the tool's"));
            continue;
        }
        int value = 0;
        std::string why;
        if (!read_setting_value(*info, std::to_string(set.value), value, why))
            errors.push_back(error(ErrorCode::OUT_OF_RANGE, set.name, set.name + ": " + why));
    }

    if (spec.threads < 1 || spec.threads > MAX_THREADS)
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "threads",
                               "threads: '" + std::to_string(spec.threads) + "' is outside 1.." +
                                   std::to_string(MAX_THREADS)));
    const int engine = static_cast<int>(spec.engine);
    if (engine < 0 || engine >= ENGINE_COUNT)
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "engine",
                               "engine: unknown engine '" + std::to_string(engine) + "'"));
    else if (engine != ENGINE_BACKTRACK && spec.threads > 1)
        errors.push_back(error(ErrorCode::ENGINE_REFUSED, "threads",
                               "threads: the SAT back end and the portfolio search on one thread; "
                               "threads above 1 are the backtracker's"));
    return errors;
}

SearchPtr make_search(const SearchSpec& spec, std::vector<Error>& errors) {
    std::vector<Error> found = validate(spec);
    if (!found.empty()) {
        for (Error& e : found) errors.push_back(std::move(e));
        return nullptr;
    }
    SearchPtr a(new Search);
    a->threads = spec.threads;
    a->source.edited = settings_of(spec);
    a->source.drawn = grid_of(spec);
    a->record.search = ::make_search();
    ::Search& s = *a->record.search;
    const size_t before = errors.size();
    CaptureScope scope(errors, ErrorCode::INCONSISTENT);
    if (!reported_ok(prepare_search_record(s, a->source.edited, a->source.drawn->cells, true))) {
        if (errors.size() == before)
            errors.push_back(
                error(ErrorCode::INCONSISTENT, "marks", "the search could not be prepared"));
        return nullptr;
    }
    scope.set_code(ErrorCode::ENGINE_REFUSED);
    if (!reported_ok(install_back_end(s))) return nullptr;
    a->record.head = s.search_position;
    a->record_active = true;
    return a;
}

void SearchDeleter::operator()(Search* search) const {
    delete search;
}

SearchState state(const Search& search) {
    return static_cast<SearchState>(search.state.load());
}

int64_t objects_found(const Search& search) {
    return search.objects.load();
}

int64_t calculations(const Search& search) {
    return search.calcs.load();
}

bool set_threads(Search& search, int threads, std::vector<Error>& errors) {
    BusyGuard lock(search);
    if (!lock.owns_lock()) {
        errors.push_back(wrong_state("set_threads", SearchState::RUNNING));
        return false;
    }
    if (threads < 1 || threads > MAX_THREADS) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "threads",
                               "threads: '" + std::to_string(threads) + "' is outside 1.." +
                                   std::to_string(MAX_THREADS)));
        return false;
    }
    if (threads > 1 && search.record.search->own.back_end != ENGINE_BACKTRACK) {
        errors.push_back(error(ErrorCode::ENGINE_REFUSED, "threads",
                               "threads: the SAT back end and the portfolio search on one thread; "
                               "threads above 1 are the backtracker's"));
        return false;
    }
    search.threads = threads;
    return true;
}

RunResult run(Search& search, const Budget& budget, SearchObserver* observer) {
    RunResult result;
    BusyGuard lock(search);
    const SearchState now = state(search);
    if (!lock.owns_lock() || now == SearchState::RUNNING || now == SearchState::FINISHED) {
        result.errors.push_back(wrong_state("run", lock.owns_lock() ? now : SearchState::RUNNING));
        return result;
    }
    search.state = static_cast<int>(SearchState::RUNNING);
    CaptureScope scope(result.errors, ErrorCode::ENGINE_MESSAGE);
    const Clock::time_point start = Clock::now();
    RunContext c(search, budget, observer, start);
    const int64_t calcs_before = search.calcs.load();
    if (search.stop.load()) {
        // A stop asked before the run: it ends before it begins.
        c.end = RunEnd::STOPPED;
    } else if (search.threads > 1) {
        run_on_threads(c, result);
    } else {
        run_on_one_thread(c);
        result.calculations = search.calcs.load() - calcs_before;
    }
    result.end = c.end;
    result.objects = c.objects;
    if (c.end == RunEnd::STOPPED) {
        search.stop = false;
        search.record.search->stop_requested = false;
    }
    const bool left = search.record_active || !search.pieces.empty();
    SearchState next = SearchState::PREPARED;
    if (!left)
        next = SearchState::FINISHED;
    else if (c.end == RunEnd::OBJECTS)
        next = SearchState::PAUSED_AT_OBJECT;
    if (!left && c.end != RunEnd::FAILED) result.end = RunEnd::FINISHED;
    search.state = static_cast<int>(next);
    return result;
}

void request_stop(Search& search) {
    search.stop = true;
    // The record is built once and kept: its flag ends a loop on one thread at its next step.
    if (search.record.search) search.record.search->stop_requested = true;
}

bool save_text(Search& search, std::string& text, std::vector<Error>& errors) {
    BusyGuard lock(search);
    if (!lock.owns_lock()) {
        errors.push_back(wrong_state("save", SearchState::RUNNING));
        return false;
    }
    CaptureScope scope(errors, ErrorCode::WRITE_FAILED);
    if (!state_text(search, text)) {
        errors.push_back(error(ErrorCode::WRITE_FAILED, "", "the state could not be written"));
        return false;
    }
    return true;
}

bool save(Search& search, std::ostream& out, std::vector<Error>& errors) {
    std::string text;
    if (!save_text(search, text, errors)) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        errors.push_back(error(ErrorCode::WRITE_FAILED, "", "the stream refused the state"));
        return false;
    }
    return true;
}

SearchPtr load(std::istream& in, std::vector<Error>& errors) {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return load_text(text, errors);
}

SearchPtr load_text(const std::string& text, std::vector<Error>& errors) {
    // The reader of state files reads files: the text becomes one that lives in memory alone.
    const int fd = memfd_create("quorvex-state", MFD_CLOEXEC);
    if (fd < 0) {
        errors.push_back(error(ErrorCode::READ_FAILED, "", "no memory for the state"));
        return nullptr;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    SearchPtr a(new Search);
    SearchSource file;
    file.edited = default_search_settings();
    file.state_file = path;
    // Only a version line begins with V; every piece starts with one.
    for (size_t at = 0, line = 1; at < text.size(); ++line) {
        if (text[at] == 'V') {
            file.piece_offsets.push_back(static_cast<long>(at));
            file.piece_lines.push_back(static_cast<int>(line));
        }
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (file.piece_offsets.empty() || file.piece_offsets.front() != 0) {
        file.piece_offsets.insert(file.piece_offsets.begin(), 0);
        file.piece_lines.insert(file.piece_lines.begin(), 1);
    }
    const size_t before = errors.size();
    bool loaded = done == text.size();
    {
        CaptureScope scope(errors, ErrorCode::READ_FAILED);
        if (loaded && file.piece_offsets.size() == 1) {
            // One state, loaded as the tool loads it (any back end).
            a->record.search = ::make_search();
            ::Search& s = *a->record.search;
            s.settings = file.edited;
            s.derived = derive_settings(s.settings);
            clear_search_state(s);
            loaded = reported_ok(read_dump_at(s, file.state_file, 0));
            scope.set_code(ErrorCode::ENGINE_REFUSED);
            loaded = loaded && reported_ok(install_back_end(s));
            if (loaded) {
                a->record.head = s.setting_top > 0 ? s.position_stack[0] : s.search_position;
                a->objects = std::max(s.own.solutions_found, 0);
                const int r = s.own.search_result;
                a->record_active = r != RESULT_EXHAUSTED && r != RESULT_EXHAUSTED_AT_START;
                if (!a->record_active) to_base(a->record);
            }
        } else if (loaded) {
            int solutions = 0;
            loaded = build_piece_record(file, a->record) &&
                     read_source_pieces(file, a->record, a->pieces, solutions);
            a->objects = solutions;
        }
    }
    ::close(fd);
    // The messages name the file the text was read through; it is the caller's stream.
    for (size_t i = before; i < errors.size(); ++i) {
        std::string& m = errors[i].message;
        for (size_t at; (at = m.find(path)) != std::string::npos;)
            m.replace(at, path.size(), "the stream");
    }
    if (!loaded) {
        if (errors.size() == before)
            errors.push_back(error(ErrorCode::READ_FAILED, "", "the state could not be read"));
        return nullptr;
    }
    adopt_source(*a);
    a->source.edited.save_objects = 0;
    a->source.edited.dump_interval = 0;
    a->source.edited.partial_results_interval = 0;
    a->source.edited.stop_each_calculation = 0;
    if (!a->record_active && a->pieces.empty()) a->state = static_cast<int>(SearchState::FINISHED);
    return a;
}

namespace {

// The objects a split meets on its way: counted as the search's and told to the observer.
class SplitObjects final : public ObjectWriter {
  public:
    SplitObjects(Search& search, SearchObserver* observer) : search_(search), observer_(observer) {}
    bool write_object(::Search& s) override {
        const int64_t number = ++search_.objects;
        if (observer_ != nullptr) observer_->object_found(search_, value_of(s, number));
        return true;
    }

  private:
    Search& search_;
    SearchObserver* observer_;
};

} // namespace

std::vector<SearchPtr> split(Search& search, int pieces, SearchObserver* observer,
                             std::vector<Error>& errors) {
    std::vector<SearchPtr> made;
    BusyGuard lock(search);
    const SearchState now = state(search);
    if (!lock.owns_lock() || now == SearchState::RUNNING || now == SearchState::FINISHED) {
        errors.push_back(wrong_state("split", lock.owns_lock() ? now : SearchState::RUNNING));
        return made;
    }
    if (pieces < 1 || pieces > 1000000) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "pieces",
                               "pieces: '" + std::to_string(pieces) + "' is outside 1..1000000"));
        return made;
    }
    if (search.record.search->own.back_end != ENGINE_BACKTRACK) {
        errors.push_back(error(ErrorCode::ENGINE_REFUSED, "",
                               "split: the SAT back end and the portfolio search in one piece"));
        return made;
    }
    CaptureScope scope(errors, ErrorCode::ENGINE_MESSAGE);
    const size_t before = errors.size();
    std::vector<Piece> left = all_pieces(search);
    SplitCounts counts;
    SplitObjects write(search, observer);
    const bool cut = split_pieces(search.source, search.record, left, split_goal_for(pieces),
                                  search.threads, write, counts);
    search.calcs += counts.calculations;
    if (!cut) {
        if (errors.size() == before)
            errors.push_back(error(ErrorCode::ENGINE_MESSAGE, "", "the search could not be split"));
        search.pieces = std::move(left);
        return made;
    }
    std::vector<std::vector<Piece>> groups = deal_pieces(left, pieces);
    for (size_t i = 0; i < groups.size(); ++i) {
        SearchPtr piece(new Search);
        piece->threads = search.threads;
        piece->source.edited = search.source.edited;
        piece->source.drawn = std::make_unique<DrawnGrid>(*search.source.drawn);
        if (!build_piece_record(piece->source, piece->record)) {
            // Nothing is handed on: the search keeps everything that is left.
            for (auto& m : made)
                for (Piece& p : m->pieces) search.pieces.push_back(std::move(p));
            for (size_t j = i; j < groups.size(); ++j)
                for (Piece& p : groups[j]) search.pieces.push_back(std::move(p));
            made.clear();
            return made;
        }
        piece->pieces = std::move(groups[i]);
        made.push_back(std::move(piece));
    }
    search.state = static_cast<int>(SearchState::FINISHED);
    return made;
}

} // namespace quorvex
