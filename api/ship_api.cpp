// SPDX-License-Identifier: MIT
// The library's ship search over ships/: a quorvex::ShipSearch owns the row-by-row search, the
// question and rule it was made or loaded with, its counts, state and stop flag. A run steps the
// search a few thousand partial ships at a time (as the tool does) and looks at its budget, the
// stop flag and the observer between two steps; each ship becomes a FoundObject through the same
// capture (ships/ship_object.h) the tool's writers take.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "api/object_value.h"
#include "api/quorvex.h"
#include "control/run_control.h"
#include "engine/rule_text.h"
#include "engine/rules.h"
#include "files/rle.h"
#include "ships/ship_object.h"
#include "ships/ship_search.h"

namespace quorvex {

namespace {
// Checks a ShipSpec, turns it into the engine's question and drives the engine in bounded steps.
// Making and loading a search both register on_ship with the wrapper's own address, so a ship
// found during a step goes through on_ship to the observer of the current run. Runs, saves and
// thread changes first claim the busy flag, and are refused rather than made to wait when it is
// taken; stop requests and the counters go through atomics instead. A run leaves the state
// PREPARED, PAUSED_AT_OBJECT or FINISHED, and a finished search takes no further run.
struct ShipRun;
}

// The engine holds this object's address as its callback context, so it must stay in place; the
// atomic members already rule out copying.
class ShipSearch {
  public:
    ::ShipSearch* search = nullptr;
    RuleRecord rule;       // of the question, for the objects' texts
    std::string rule_text; // as the state files keep it
    int threads = 1;
    // Points at a local of run(), so it is null outside a run.
    ShipRun* run = nullptr; // the run going on, which the ships are told to

    std::atomic<int> state{static_cast<int>(SearchState::PREPARED)};
    // Stays set until a run ends as STOPPED, so a request made between runs ends the next one at
    // its first look.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> objects{0};
    // Refreshed after each engine step, so a reader during a run can be up to one step behind.
    std::atomic<int64_t> calcs{0};
    std::atomic<bool> busy{false};

    // The pointer is still null when loading failed before the engine search existed.
    ~ShipSearch() {
        if (search != nullptr) destroy_ship_search(search);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// Partial ships extended per thread between two looks at the budget, the clock and the stop:
// the tool's step.
constexpr long long STEP_PER_THREAD = 4096;
constexpr int MAX_SHIP_THREADS = 256;

struct ShipRun {
    ShipSearch& search;
    const Budget& budget;
    ShipSearchObserver* observer;
    // Ships of this run alone, which the object budget is measured against; ShipSearch::objects
    // runs on across runs.
    int64_t objects = 0;
    bool budget_reached = false; // the object budget ended the step
};

// Claims the search for one call without waiting: the caller must test owned() and give up when it
// is false.
class Busy {
  public:
    explicit Busy(ShipSearch& s) : s_(s) {
        bool expected = false;
        // Only the change from false to true succeeds, so of two calls at once just one becomes
        // the owner.
        owned_ = s_.busy.compare_exchange_strong(expected, true);
    }
    ~Busy() {
        // A call that was refused must not clear the flag, or it would release the claim of the
        // call still at work.
        if (owned_) s_.busy = false;
    }
    bool owned() const { return owned_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    ShipSearch& s_;
    bool owned_ = false;
};

Error error(ErrorCode code, std::string field, std::string message) {
    return Error{code, std::move(field), std::move(message)};
}

Error wrong_state(const char* call, SearchState now) {
    // Indexed by the numeric value of SearchState, so the order has to follow that enum.
    static const char* const NAMES[] = {"prepared", "running", "paused at an object", "finished"};
    return error(ErrorCode::WRONG_STATE, "",
                 std::string(call) + ": not while the search is " + NAMES[static_cast<int>(now)]);
}

// Lists the on cells of each captured generation, row by row and with y before x, then lets
// describe_captured fill in the rest from the same capture.
FoundObject value_of_ship(const ShipSearch& a, const FoundShip& ship, int64_t number) {
    const ShipQuestion& q = ship_search_question(*a.search);
    const CapturedObject captured = ship_object(ship, q, a.rule);
    FoundObject object;
    object.number = number;
    for (const Pattern& phase : captured.generations) {
        std::vector<CellPosition>& cells = object.generations.emplace_back();
        for (int y = 0; y < phase.height; ++y)
            for (int x = 0; x < phase.width; ++x)
                if (pattern_cell(phase, x, y) == PAT_ON) cells.push_back(CellPosition{y, x});
    }
    describe_captured(captured, object);
    return object;
}

// The engine's callback for each ship; returning false ends the current step.
bool on_ship(void* context, const FoundShip& ship) {
    ShipSearch& a = *static_cast<ShipSearch*>(context);
    ShipRun* run = a.run;
    // Counted before the test for a run, so the number given to the observer continues over all
    // runs.
    const int64_t number = ++a.objects;
    if (run == nullptr) return true;
    ++run->objects;
    if (run->observer != nullptr) run->observer->object_found(a, value_of_ship(a, ship, number));
    // Tested after the observer has been told, so the ship that reaches the budget is still
    // delivered. A budget of 2 reports the second ship and then stops; 0 or less sets no limit.
    if (run->budget.objects > 0 && run->objects >= run->budget.objects) {
        run->budget_reached = true;
        return false;
    }
    return true;
}

// Answered: every partial ship followed (or memory out), or the first ship found when only the
// first was asked for.
bool answered(const ShipSearch& a) {
    if (ship_search_finished(*a.search)) return true;
    // Reads the engine's own ship count, so the answer also holds for a search loaded from a saved
    // state.
    return !ship_search_question(*a.search).every_ship && ship_progress(*a.search).ships > 0;
}

ShipProgress progress_of(const ::ShipProgress& p, double seconds) {
    ShipProgress out;
    out.depth = p.depth;
    out.queued = p.queued;
    out.kept = p.nodes;
    out.extended = p.extended;
    out.ships = p.ships;
    out.memory = p.memory;
    out.deepenings = p.deepenings;
    out.seconds = seconds;
    return out;
}

// The question of a spec, or the errors.
bool question_of(const ShipSpec& spec, ShipQuestion& q, RuleRecord& rule,
                 std::vector<Error>& errors) {
    // The caller's list may already hold errors, so success is judged by growth and not by
    // emptiness.
    const size_t before = errors.size();
    if (!read_ship_speed(spec.speed, q.shift, q.period))
        errors.push_back(
            error(ErrorCode::OUT_OF_RANGE, "speed",
                  "speed: write the speed as c/p or kc/p (c/4, 2c/5), not '" + spec.speed + "'"));
    const int symmetry = static_cast<int>(spec.symmetry);
    // Checked as a number before the cast, so that only 0..3 reaches the engine's enum.
    if (symmetry < 0 || symmetry > 3)
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "symmetry",
                               "symmetry: unknown symmetry '" + std::to_string(symmetry) + "'"));
    else
        q.symmetry = ::ShipSymmetry(symmetry);
    q.width = spec.width;
    q.glide = spec.glide;
    q.every_ship = spec.every_ship;
    q.max_length = spec.max_length;
    if (spec.max_length < 0)
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "max_length",
                               "max_length: '" + std::to_string(spec.max_length) +
                                   "' is below 0 (0: any length)"));
    std::string why, note;
    const bool rule_read = parse_rule_text(spec.rule, rule, why, note);
    if (!rule_read)
        errors.push_back(error(ErrorCode::BAD_RULE, "rule", "rule: " + why));
    else
        std::copy(std::begin(rule.next), std::end(rule.next), q.rule.begin());
    if (spec.memory_mib < 0 || spec.memory_mib > (int64_t(1) << 30))
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "memory_mib",
                               "memory_mib: '" + std::to_string(spec.memory_mib) +
                                   "' is outside 0..1073741824 (0: a quarter of the memory)"));
    q.memory_limit = ship_memory_limit(spec.memory_mib);
    if (spec.threads < 1 || spec.threads > MAX_SHIP_THREADS)
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "threads",
                               "threads: '" + std::to_string(spec.threads) + "' is outside 1.." +
                                   std::to_string(MAX_SHIP_THREADS)));
    // The checks above do not stop at the first error, so one call reports them all. The ends are
    // placed using q, so they wait until its fields are known to be good.
    if (errors.size() > before) return false;
    // The ends given, placed across the width as the tool's --front and --back place them.
    const auto end_rows = [&](const char* field, const std::string& text, int at,
                              std::vector<uint64_t>& rows) {
        // No text means no end was asked for, and the rows stay empty.
        if (text.empty()) return;
        PatternFile pattern;
        std::string why;
        if (!read_pattern_text(text, pattern, why) ||
            !ship_rows_of_pattern(pattern.pattern, q, at, rows, why))
            errors.push_back(error(ErrorCode::BAD_MARKS, field, std::string(field) + ": " + why));
    };
    // Both ends are read before the next check, so a bad front does not hide a bad back.
    end_rows("front", spec.front, spec.front_at, q.front);
    end_rows("back", spec.back, spec.back_at, q.back);
    if (errors.size() > before) return false;
    // The engine judges the question as a whole, so this comes after all its parts are filled in.
    // Any refusal is filed under width, with the reason in the message.
    if (const std::string refusal = ship_question_refusal(q); !refusal.empty()) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "width",
                               "cannot search ships of " + ship_question_text(q) + ": " + refusal));
        return false;
    }
    return true;
}

} // namespace

// Runs the same checks as make_ship_search on a throwaway question, so an empty list means the
// spec passes them there too.
std::vector<Error> validate(const ShipSpec& spec) {
    std::vector<Error> errors;
    ShipQuestion q;
    RuleRecord rule;
    question_of(spec, q, rule, errors);
    return errors;
}

// Defined where ShipSearch is complete, so the delete runs its destructor and the engine's search
// is destroyed with it.
void ShipSearchDeleter::operator()(ShipSearch* search) const {
    delete search;
}

ShipSearchPtr make_ship_search(const ShipSpec& spec, std::vector<Error>& errors) {
    ShipQuestion q;
    RuleRecord rule;
    if (!question_of(spec, q, rule, errors)) return nullptr;
    // Allocated before the engine's search, which needs this address as the context for on_ship.
    ShipSearchPtr a(new ShipSearch);
    a->rule = rule;
    a->rule_text = canonical_text(rule);
    a->search = create_ship_search(q, ShipObserver{a.get(), on_ship});
    a->threads = spec.threads;
    set_ship_threads(*a->search, a->threads);
    return a;
}

SearchState state(const ShipSearch& search) {
    return static_cast<SearchState>(search.state.load());
}

int64_t objects_found(const ShipSearch& search) {
    return search.objects.load();
}

int64_t calculations(const ShipSearch& search) {
    return search.calcs.load();
}

// Allowed in any state as long as no other call holds the search; a refused call changes nothing.
bool set_threads(ShipSearch& search, int threads, std::vector<Error>& errors) {
    Busy busy(search);
    if (!busy.owned()) {
        errors.push_back(wrong_state("set_threads", SearchState::RUNNING));
        return false;
    }
    if (threads < 1 || threads > MAX_SHIP_THREADS) {
        errors.push_back(error(ErrorCode::OUT_OF_RANGE, "threads",
                               "threads: '" + std::to_string(threads) + "' is outside 1.." +
                                   std::to_string(MAX_SHIP_THREADS)));
        return false;
    }
    // Kept here as well as in the engine, because run() sizes its steps by it.
    search.threads = threads;
    set_ship_threads(*search.search, threads);
    return true;
}

// Gives an empty value during a run, when the observer receives the figures instead. Between runs
// no time is being measured, so seconds is 0.
ShipProgress progress(const ShipSearch& search) {
    if (state(search) == SearchState::RUNNING) return ShipProgress{};
    return progress_of(ship_progress(*search.search), 0);
}

RunResult run(ShipSearch& search, const Budget& budget, ShipSearchObserver* observer) {
    RunResult result;
    Busy busy(search);
    const SearchState now = state(search);
    if (!busy.owned() || now == SearchState::RUNNING || now == SearchState::FINISHED) {
        // When another call holds the search the stored state may still read PREPARED, for example
        // during a save, so RUNNING is reported in its place.
        result.errors.push_back(wrong_state("run", busy.owned() ? now : SearchState::RUNNING));
        return result;
    }
    search.state = static_cast<int>(SearchState::RUNNING);
    ShipRun r{search, budget, observer};
    search.run = &r;
    const Clock::time_point start = Clock::now();
    // No limit when not positive; one past what the clock counts (infinity) is no limit either.
    const auto after = [](Clock::time_point from, double seconds) {
        return seconds > 0 ? deadline_after(from, seconds) : Clock::time_point::max();
    };
    const Clock::time_point deadline = after(start, budget.seconds);
    Clock::time_point next_progress = after(start, budget.progress_every);
    // The engine's count runs on across runs; subtracting this start makes the budget and the
    // result cover this run only. From 10000 with a budget of 5000, the run ends at 15000.
    const int64_t extended_before = ship_progress(*search.search).extended;
    ShipOutcome outcome = SHIPS_RUNNING;
    RunEnd end = RunEnd::FINISHED;
    for (;;) {
        // Looked at before the first step too, so a stop already requested ends the run with
        // nothing extended.
        if (search.stop.load() || (observer != nullptr && observer->should_stop())) {
            end = RunEnd::STOPPED;
            break;
        }
        const Clock::time_point t = Clock::now();
        if (t >= deadline) {
            end = RunEnd::TIME;
            break;
        }
        const int64_t extended = ship_progress(*search.search).extended - extended_before;
        if (observer != nullptr && budget.progress_every > 0 && t >= next_progress) {
            observer->progress(progress_of(ship_progress(*search.search),
                                           std::chrono::duration<double>(t - start).count()));
            // Counted from now and not from the missed due time, so one long step does not bring a
            // burst of reports.
            next_progress = after(t, budget.progress_every);
        }
        long long step = STEP_PER_THREAD * search.threads;
        if (budget.calculations > 0) {
            if (extended >= budget.calculations) {
                end = RunEnd::CALCULATIONS;
                break;
            }
            // Trims the last step to what is left. With 4 threads a step is 16384; under a budget
            // of 20000, if that step is used in full, the next asks for 3616.
            step = std::min<long long>(step, budget.calculations - extended);
        }
        outcome = run_ship_search(*search.search, step);
        search.calcs = ship_progress(*search.search).extended;
        if (outcome == SHIPS_RUNNING) continue;
        if (outcome == SHIPS_OUT_OF_MEMORY) {
            end = RunEnd::FAILED;
            result.errors.push_back(
                error(ErrorCode::ENGINE_MESSAGE, "",
                      ship_conclusion(ship_search_question(*search.search),
                                      ship_progress(*search.search), SHIPS_OUT_OF_MEMORY)));
        } else if (outcome == SHIPS_STOPPED && !answered(search)) {
            // The step ended early without an answer: either on_ship hit the object budget or the
            // engine was stopped otherwise.
            end = r.budget_reached ? RunEnd::OBJECTS : RunEnd::STOPPED;
        } else {
            end = RunEnd::FINISHED;
        }
        break;
    }
    // r dies when this function returns, so the pointer must be cleared first.
    search.run = nullptr;
    if (end == RunEnd::STOPPED) search.stop = false;
    result.end = end;
    result.objects = r.objects;
    result.calculations = ship_progress(*search.search).extended - extended_before;
    SearchState next = SearchState::PREPARED;
    // An answer outweighs the way the loop ended: when only the first ship is wanted, an object
    // budget of 1 leaves the search FINISHED, not paused.
    if (answered(search))
        next = SearchState::FINISHED;
    else if (end == RunEnd::OBJECTS)
        next = SearchState::PAUSED_AT_OBJECT;
    // FAILED is kept, because running out of memory also counts as answered and its error must not
    // be reported as a normal finish.
    if (next == SearchState::FINISHED && end != RunEnd::FAILED) result.end = RunEnd::FINISHED;
    search.state = static_cast<int>(next);
    return result;
}

// Takes no claim on the search, so it can be called during a run. The run sees the flag between
// two steps, so the step in progress is completed first.
void request_stop(ShipSearch& search) {
    search.stop = true;
}

std::string conclusion(const ShipSearch& search) {
    if (state(search) != SearchState::FINISHED) return "";
    // A finished search gives its final outcome again for any budget, and a budget of none
    // moves nothing.
    const ShipOutcome outcome =
        ship_search_finished(*search.search) ? run_ship_search(*search.search, 0) : SHIPS_STOPPED;
    // SHIPS_STOPPED stands for a search that ended at its first ship with partial ships still left
    // to follow.
    return ship_conclusion(ship_search_question(*search.search), ship_progress(*search.search),
                           outcome);
}

// Works before, between and after runs; when refused, bytes is left as it was.
bool save_text(ShipSearch& search, std::string& bytes, std::vector<Error>& errors) {
    Busy busy(search);
    if (!busy.owned()) {
        errors.push_back(wrong_state("save", SearchState::RUNNING));
        return false;
    }
    bytes = ship_search_bytes(*search.search, search.rule_text);
    return true;
}

ShipSearchPtr load_ship_text(const std::string& bytes, std::vector<Error>& errors) {
    ShipSearchPtr a(new ShipSearch);
    std::string why;
    a->search = ship_search_from_bytes(bytes, "the stream", ShipObserver{a.get(), on_ship},
                                       a->rule_text, why);
    // Returning null drops the wrapper, whose destructor accepts the missing engine search.
    if (a->search == nullptr) {
        errors.push_back(error(ErrorCode::READ_FAILED, "", why));
        return nullptr;
    }
    std::string note;
    // The state carries the rule only as text, and the record is needed to describe ships found
    // later.
    if (!parse_rule_text(a->rule_text, a->rule, why, note)) {
        errors.push_back(error(ErrorCode::READ_FAILED, "", "the state's rule: " + why));
        return nullptr;
    }
    // Matches the wrapper's default of one thread; the caller raises it with set_threads.
    set_ship_threads(*a->search, 1);
    // Numbering and totals go on from the saved counts instead of starting at zero.
    a->objects = ship_progress(*a->search).ships;
    a->calcs = ship_progress(*a->search).extended;
    // An answered search refuses further runs at once; any other starts as PREPARED, even if it
    // was saved while paused at an object.
    if (answered(*a)) a->state = static_cast<int>(SearchState::FINISHED);
    return a;
}

} // namespace quorvex
