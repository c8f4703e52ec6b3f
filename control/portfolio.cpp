// SPDX-License-Identifier: MIT
#include "control/portfolio.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "control/error_report.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "sat/sat_finder.h"
#include "sat/transition_clauses.h"

namespace {

// The generation-0 pattern of the object the record holds, as Search::reported_patterns keeps
// them: a byte per interior cell, row by row.
std::vector<uint8_t> generation0_pattern(Search& s) {
    std::vector<uint8_t> pattern;
    for (int row = 1; row <= s.settings.row_count; ++row)
        for (int col = 1; col <= s.settings.col_count; ++col)
            pattern.push_back(find_cell(s, row, col, 0)->state == ON ? 1 : 0);
    return pattern;
}

// Sets generation 0 of the record to a pattern of an object and lets propagation draw the other
// generations from it; false (nothing left set) when the record refuses it or leaves a cell open.
bool set_generation0(Search& s, const std::vector<uint8_t>& pattern) {
    const SearchSettings& st = s.settings;
    const bool paused = s.near_test_paused;
    s.near_test_paused = true;
    bool consistent = true;
    size_t i = 0;
    for (int row = 1; row <= st.row_count && consistent; ++row)
        for (int col = 1; col <= st.col_count && consistent; ++col, ++i) {
            Cell* c = find_cell(s, row, col, 0);
            const uint8_t state = pattern[i] ? ON : OFF;
            consistent = c->state == UNK ? set_cell(s, c, state, false) : c->state == state;
        }
    consistent = consistent && propagate(s);
    s.near_test_paused = paused;
    for (int gen = 1; gen < st.gen_count && consistent; ++gen)
        for (int col = 1; col <= st.col_count && consistent; ++col)
            for (int row = 1; row <= st.row_count && consistent; ++row)
                consistent = find_cell(s, row, col, gen)->state != UNK;
    if (!consistent) unset_entries_to(s, 0);
    return consistent;
}

// Moves the calling thread off a CPU. A new thread starts on its creator's CPU, and the kernel
// may leave both there for tens of milliseconds (measured: up to 45 ms on an otherwise idle
// machine of 15 cores) while the backtracker, on that CPU, runs at half speed; with its mask
// narrowed for a moment the thread goes elsewhere at once. Left as it is when that CPU is the only
// one it may use.
void leave_cpu(int cpu) {
    cpu_set_t allowed, others;
    if (cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    others = allowed;
    CPU_CLR(cpu, &others);
    if (CPU_COUNT(&others) == 0) return;
    if (sched_setaffinity(0, sizeof others, &others) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
}

class PortfolioFinder final : public ObjectFinder {
  public:
    PortfolioFinder() : sh(std::make_shared<Shared>()) {}
    ~PortfolioFinder() override;
    SearchResult find_next(Search& s) override;
    const char* progress_name() const override {
        return stage == SAT_SOLVER ? "SAT solver" : nullptr;
    }
    const char* summary() const override;
    void idle() override { stop_rivals(); }

  private:
    // A SAT solver with a seed of its own, which its thread builds from the record's web (read
    // only, while the backtracker searches the record) and frees.
    struct Rival {
        std::unique_ptr<SatRival> solver;     // made, used and freed by its thread
        std::atomic<bool> stop{false};        // its turn ends (a pause, or the end)
        bool built = false;                   // the fields below are written in a turn,
        bool unprepared = false;              // and read between turns
        SearchResult result = RESULT_PENDING; // written before the rival marks itself done
        // The patterns ruled out: the record's reported ones, then each it found.
        std::vector<std::vector<uint8_t>> reported;
        // The candidates it found, as patterns, in finding order: the record's tests, applied
        // where they are reported, have the last word.
        std::vector<std::vector<uint8_t>> accepted;
        // Under Shared::mutex: the search asks for a turn, or for the thread to free its solver
        // and end; the thread is in a turn; it reads the record's web (its solver's build).
        bool turn_asked = false;
        bool quit_asked = false;
        bool in_turn = false;
        bool reading = false;
    };
    // What the rivals' solvers are built from besides the record's web: read by their threads.
    struct RivalSource {
        SearchSettings settings;          // the record's, which its own may not stay
        std::vector<uint8_t> states;      // the record's cells at level 0 (level0_states)
        uint8_t rule[RULE_MAP_SIZE] = {}; // the record's rule map
        std::vector<std::vector<uint8_t>> reported_patterns;
        int encoding = SAT_ENCODING_BLOCK; // the record's; every second rival takes the other
    };
    // Everything the rivals' threads touch, owned by the finder and by each thread. A thread is
    // started once, at the end of the backtracker's head start, and kept for the whole search,
    // each start of the race a turn it is asked for (a new thread takes milliseconds to run for
    // the first time on a busy machine: measured 0.6 to 5 ms at a load of 11 on 15 cores). A
    // rival ends on its own: asked to quit, it frees its solver on its thread, which made it,
    // while the search goes on (a solver that has won frees its learned clauses while its
    // object is reported: 4 ms on a 7 x 7 x 16 glider from the search's thread), and the finder
    // lets it go rather than wait, so that neither the search's end nor a window's next search
    // waits for it. Only a rival still reading the record's web is waited for, when the finder
    // goes (the record's cells may go next): it stops within a column of the box.
    struct Shared {
        std::unique_ptr<Rival[]> rival_store; // made once, as the threads start
        std::span<Rival> rivals;
        std::unique_ptr<RivalSource> source; // made at the first turn
        std::mutex mutex;              // the rivals' turns, and the record's yield from a rival
        std::condition_variable asked; // a rival waits here between turns
        std::condition_variable over;  // the search waits here for the rivals' turns and reads
        std::atomic<bool> enumerate{false}; // the rivals go on past an object, to the last
        std::atomic<int> first_done{-1};    // the rival that answered first
        Search* record = nullptr;           // yielded by a rival that answers, unless it quits
        // Where the turn's starter reports (a library call's own sink, or null for the
        // process's): a rival says what it has to say there during that turn.
        ReportSink* sink = nullptr;
    };
    enum Stage {
        RACING,            // nothing found yet: whichever answers first wins
        BACKTRACKER_LEADS, // the backtracker answered first and reports the objects, while the
                           // solvers go on to the last one: one that gets there first hands over
        BACKTRACKER_ALONE, // the backtracker's tree is searched to the end
        SAT_SOLVER,        // a solver answered first: the SAT back end goes on on the record
        REPLAYING,         // a solver found every object first: the rest are its list's
    };
    Stage stage = RACING;
    bool running = false;         // the rivals are in a turn (not asked to stop)
    bool quitting = false;        // the rivals are asked to end: no turn follows
    bool head_start_over = false; // the backtracker has worked alone as far as it may
    std::shared_ptr<Shared> sh;
    std::vector<std::thread> threads;  // by rival, once spawned
    std::unique_ptr<ObjectFinder> sat; // the SAT back end on the record, once it has won
    // The rival that won, kept with its solver until the record needs it: a search that ends at
    // its first object leaves the solver to its thread to free (4 ms on a 7 x 7 x 16 glider).
    int winner = -1;
    std::vector<std::vector<uint8_t>> to_replay;

    // Rivals take turns at the encodings (they win on different boxes), each with a seed of its
    // own: the first the record's encoding with the solver's usual seed.
    static int rival_encoding(const RivalSource& source, size_t index) {
        return index % 2 == 0 ? source.encoding
                              : (source.encoding == SAT_ENCODING_BLOCK ? SAT_ENCODING_COUNTS
                                                                       : SAT_ENCODING_BLOCK);
    }
    static void rival_thread(Shared& sh, size_t index);
    static void run_rival(Shared& sh, size_t index);
    void spawn_rivals(Search& s);
    bool start_rivals(Search& s);
    void pause_rivals();
    void join_rivals();
    void stop_rivals();
    void quit_rivals(int keep = -1);
    void release_winner();
    SearchResult sat_step(Search& s);
    void leave_backtracker_alone(Search& s);
    SearchResult search_alone(Search& s);
    bool take_rivals_answer(Search& s, SearchResult& answer);
    SearchResult take_answer(Search& s, size_t index);
    SearchResult hand_over(Search& s, Rival& last);
    SearchResult replay(Search& s);
    SearchResult race(Search& s);
};

// A rival's thread: a turn each time the search asks for one, until it is asked to end; then it
// frees what it made (on its own thread, which allocated it: that takes a third of the time it
// takes another thread, measured on a 15 x 16 x 3 box: 3 ms against 8).
void PortfolioFinder::rival_thread(Shared& sh, size_t index) {
    Rival& rival = sh.rivals[index];
    for (;;) {
        {
            std::unique_lock lock(sh.mutex);
            sh.asked.wait(lock, [&] { return rival.turn_asked || rival.quit_asked; });
            rival.turn_asked = false; // a turn asked just before the quit is not taken
            if (rival.quit_asked) break;
            rival.in_turn = true;
            install_thread_report_sink(sh.sink);
        }
        run_rival(sh, index);
        install_thread_report_sink(nullptr);
        {
            std::lock_guard lock(sh.mutex);
            rival.in_turn = false;
        }
        sh.over.notify_all();
    }
    rival.solver.reset();
}

// A rival's turn: it solves until it has a candidate (every candidate, once the backtracker
// leads), has none left, or is stopped.
void PortfolioFinder::run_rival(Shared& sh, size_t index) {
    Rival& rival = sh.rivals[index];
    if (rival.stop) return;
    const RivalSource& source = *sh.source;
    if (!rival.solver) {
        rival.solver = make_sat_rival(int(index), rival_encoding(source, index));
        rival.reported = source.reported_patterns;
    }
    if (!rival.built) {
        // The rule's clauses (a millisecond for Life, then kept for the process) are worked out
        // before the web is read, so that a search that ends meanwhile does not wait for them.
        std::vector<TransitionClause> rule;
        if (rival_encoding(source, index) == SAT_ENCODING_BLOCK &&
            !transition_clauses(source.rule, rule, rival.stop))
            return;
        {
            std::lock_guard lock(sh.mutex);
            if (rival.quit_asked) return; // the record may be going
            rival.reading = true;
        }
        rival.built = rival.solver->build(*sh.record, source.settings, source.states, rival.stop);
        {
            std::lock_guard lock(sh.mutex);
            rival.reading = false;
        }
        sh.over.notify_all();
        if (!rival.built) return; // stopped: built again at the next turn
    }
    SearchResult result;
    for (;;) {
        result = rival.solver->next_pattern(rival.reported);
        if (result != RESULT_FOUND) break;
        rival.accepted.push_back(rival.reported.back());
        if (!sh.enumerate) break;
    }
    rival.result = result;
    if (result == RESULT_PENDING) return;
    // Not once the rivals are ending: the backtracker may be searching alone by then, and a
    // yield would end its step as a stop does (and the record may be gone).
    std::lock_guard lock(sh.mutex);
    int none = -1;
    if (!rival.quit_asked && sh.first_done.compare_exchange_strong(none, int(index)))
        sh.record->yield_requested.store(true);
}

// The rivals' threads, waiting for their first turn, each moved off the search's CPU first.
void PortfolioFinder::spawn_rivals(Search& s) {
    if (!sh->rivals.empty()) return;
    sh->record = &s;
    const size_t count = size_t(std::max(1, s.portfolio_threads - 1));
    sh->rival_store = std::make_unique<Rival[]>(count);
    sh->rivals = std::span<Rival>(sh->rival_store.get(), count);
    const int search_cpu = sched_getcpu();
    for (size_t i = 0; i < sh->rivals.size(); ++i) {
        // std::thread reports a failed start by throwing; the others race without it.
        try {
            threads.emplace_back([shared = sh, i, search_cpu] {
                leave_cpu(search_cpu);
                rival_thread(*shared, i);
            });
        } catch (const std::system_error&) {
            threads.emplace_back();
            sh->rivals[i].unprepared = true;
        }
    }
    // A new thread is queued on this CPU: giving it the CPU once lets it run at once and move
    // away (leave_cpu) instead of waiting for a slice on a busy machine. Measured at a load of
    // 18-25 on 15 cores, 21 runs: a 6 x 6 x 12 glider 1.20 -> 1.13 of the SAT solver alone, a
    // 7 x 7 x 16 one 1.13 -> 1.09; the backtracker-won boxes unchanged.
    sched_yield();
}

// Each rival builds its solver on its own thread from the record's web, so that the backtracker
// goes on at once; the search's thread only notes what the web does not say (the states at
// level 0: a byte per position).
bool PortfolioFinder::start_rivals(Search& s) {
    spawn_rivals(s);
    if (!sh->source) {
        std::unique_ptr<RivalSource> source(new RivalSource);
        source->settings = s.settings;
        source->settings.search_engine = ENGINE_SAT;
        source->states = level0_states(s);
        std::memcpy(source->rule, s.rule.next, sizeof source->rule);
        source->reported_patterns = s.reported_patterns;
        source->encoding = s.sat_encoding;
        std::lock_guard lock(sh->mutex); // published to the threads with their turns
        sh->source = std::move(source);
    }
    sh->first_done = -1;
    s.yield_requested = false;
    running = true;
    size_t started = 0;
    {
        std::lock_guard lock(sh->mutex);
        sh->sink = thread_report_sink();
        for (Rival& rival : sh->rivals) {
            if (rival.unprepared) continue;
            rival.turn_asked = true;
            ++started;
        }
    }
    sh->asked.notify_all();
    return started > 0;
}

// Asks the rivals to stop without waiting for them: a solver may take a moment to notice, which
// an object being reported need not wait for. join_rivals waits.
void PortfolioFinder::pause_rivals() {
    running = false;
    for (Rival& rival : sh->rivals) rival.stop = true;
}

// Waits for the rivals' turns to end; once they are ending, nothing of theirs is read, and they
// are not waited for (nor let go on, as clearing their stop would).
void PortfolioFinder::join_rivals() {
    if (quitting) return;
    {
        std::unique_lock lock(sh->mutex);
        sh->over.wait(lock, [&] {
            return std::none_of(sh->rivals.begin(), sh->rivals.end(),
                                [](const Rival& r) { return r.turn_asked || r.in_turn; });
        });
    }
    for (Rival& rival : sh->rivals) rival.stop = false;
}

void PortfolioFinder::stop_rivals() {
    pause_rivals();
    join_rivals();
    if (sh->record) sh->record->yield_requested = false;
}

// Stops the rivals for good without waiting for them: each frees what it made on its own thread
// while the search goes on. What the search reads of them (a winner's objects) it has read
// before. The one to keep (the winner) stays between turns with its solver, for sat_step.
void PortfolioFinder::quit_rivals(int keep) {
    if (quitting) return;
    quitting = true;
    pause_rivals();
    {
        std::lock_guard lock(sh->mutex);
        for (size_t i = 0; i < sh->rivals.size(); ++i)
            if (int(i) != keep) sh->rivals[i].quit_asked = true;
    }
    sh->asked.notify_all();
    if (sh->record) sh->record->yield_requested = false;
}

// The kept winner's thread ends, freeing what is still its own.
void PortfolioFinder::release_winner() {
    if (winner < 0) return;
    {
        std::lock_guard lock(sh->mutex);
        sh->rivals[size_t(winner)].quit_asked = true;
    }
    sh->asked.notify_all();
    winner = -1;
}

// The SAT back end on the record: the winner's solver, taken from its thread at the first step
// after its answer, goes on with what it learned.
SearchResult PortfolioFinder::sat_step(Search& s) {
    if (!sat) {
        std::unique_ptr<SatRival> solver;
        {
            std::lock_guard lock(sh->mutex); // its thread waits between turns
            solver = std::move(sh->rivals[size_t(winner)].solver);
        }
        const size_t index = size_t(winner);
        sat = solver ? adopt_sat_rival(std::move(solver), s)
                     : make_sat_finder(false, int(index), rival_encoding(*sh->source, index));
        release_winner();
    }
    return sat->find_next(s);
}

// The rivals' threads are let go: each ends as soon as its turn does, holding what it touches.
// One still reading the record's web is waited for, as the record's cells may go next.
PortfolioFinder::~PortfolioFinder() {
    quit_rivals();
    release_winner();
    {
        std::unique_lock lock(sh->mutex);
        sh->over.wait(lock, [&] {
            return std::none_of(sh->rivals.begin(), sh->rivals.end(),
                                [](const Rival& r) { return r.reading; });
        });
    }
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.detach();
}

// The backtracker searches on without rivals: the state it saves from now on is its own.
void PortfolioFinder::leave_backtracker_alone(Search& s) {
    quit_rivals();
    s.yield_at_calculation = -1;
    stage = BACKTRACKER_ALONE;
    s.own.back_end = ENGINE_BACKTRACK;
    s.reported_patterns.clear();
}

SearchResult PortfolioFinder::search_alone(Search& s) {
    leave_backtracker_alone(s);
    return search_loop(s);
}

// The answer of the rival that answered first, once the rivals are joined: false when none has,
// or when its answer is none (an object of the first round, found after the backtracker's, once
// the backtracker leads; then only a solver that found every object has answered).
bool PortfolioFinder::take_rivals_answer(Search& s, SearchResult& answer) {
    const int index = sh->first_done.load();
    if (index < 0) return false;
    Rival& first = sh->rivals[size_t(index)];
    if (stage == RACING) {
        answer = take_answer(s, size_t(index));
        return true;
    }
    if (first.result != RESULT_EXHAUSTED) return false;
    answer = hand_over(s, first);
    return true;
}

// Runs the backtracker on the record, and the rivals beside it, until one of them answers. The
// backtracker's objects are reported as they come (their patterns kept, to tell the rest from
// them should a rival finish first).
SearchResult PortfolioFinder::race(Search& s) {
    SearchResult answer;
    if (!running) {
        // The rivals paused at the last turn may have answered since.
        join_rivals();
        if (take_rivals_answer(s, answer)) return answer;
        // Calculations are counted only while the screen update interval is positive.
        if (s.settings.screen_update_interval <= 0 || s.portfolio_head_start <= 0)
            head_start_over = true;
        if (head_start_over) {
            if (!start_rivals(s)) return search_alone(s);
        } else if (s.yield_at_calculation < 0) {
            s.yield_at_calculation = calculations_made(s) + s.portfolio_head_start;
        }
    }
    for (;;) {
        const SearchResult result = search_loop(s);
        if (result == RESULT_FOUND && !accept_object(s)) continue; // backs up from it
        if (result == RESULT_FOUND) {
            // The solvers go on while the object is reported (idle stops them where the
            // window waits at it), now to the last object.
            s.reported_patterns.push_back(generation0_pattern(s));
            stage = BACKTRACKER_LEADS;
            sh->enumerate = true;
            return RESULT_FOUND;
        }
        if (result != RESULT_PENDING) {
            leave_backtracker_alone(s);
            return result;
        }
        if (!head_start_over && !s.stop_requested &&
            calculations_made(s) >= s.yield_at_calculation) {
            s.yield_at_calculation = -1;
            head_start_over = true;
            if (!start_rivals(s)) return search_alone(s);
            continue;
        }
        if (!s.stop_requested && !s.yield_requested) continue;
        stop_rivals();
        // A rival that answered wins even when a stop came at the same time: its object is
        // then left pending, as the backtracker's would be.
        if (take_rivals_answer(s, answer)) return answer;
        if (s.stop_requested) return RESULT_PENDING; // the rivals keep what they learned
        if (!start_rivals(s)) return search_alone(s);
    }
}

// A SAT solver answered first: the backtracker's trail goes, the solver's object comes.
SearchResult PortfolioFinder::take_answer(Search& s, size_t index) {
    Rival& first = sh->rivals[index];
    unset_entries_to(s, 0);
    s.yield_at_calculation = -1;
    s.next_to_check = 0;
    stage = SAT_SOLVER;
    s.own.back_end = ENGINE_SAT;
    s.reported_patterns = std::move(first.reported);
    const SearchResult answer = first.result;
    const bool found = answer == RESULT_FOUND && set_generation0(s, first.accepted.back());
    // The SAT back end goes on with the winner's solver: on this box it was the faster.
    winner = int(index);
    quit_rivals(winner);
    if (found) return RESULT_FOUND;
    return answer == RESULT_FOUND ? sat_step(s) : RESULT_EXHAUSTED;
}

// A solver has found every object while the backtracker was reporting them: those it has not
// reported yet are reported from the solver's list, and the search is over. From here the
// record is a SAT search (a state saved now continues as one, ruling out what was reported).
namespace {

// Patterns by length, then by their bytes: any strict order serves the membership test below,
// and this one does not go through the vectors' own <=>, which GCC 12 takes in Release builds
// for a read of unbounded length (-Wstringop-overread).
struct PatternLess {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

} // namespace

SearchResult PortfolioFinder::hand_over(Search& s, Rival& last) {
    std::set<std::vector<uint8_t>, PatternLess> reported(s.reported_patterns.begin(),
                                                         s.reported_patterns.end());
    for (std::vector<uint8_t>& pattern : last.accepted)
        if (!reported.count(pattern)) to_replay.push_back(std::move(pattern));
    std::reverse(to_replay.begin(), to_replay.end()); // taken from the back, in finding order
    quit_rivals();
    stage = REPLAYING;
    s.own.back_end = ENGINE_SAT;
    return replay(s);
}

SearchResult PortfolioFinder::replay(Search& s) {
    unset_entries_to(s, 0);
    s.next_to_check = 0;
    while (!to_replay.empty()) {
        std::vector<uint8_t> pattern = std::move(to_replay.back());
        to_replay.pop_back();
        if (!set_generation0(s, pattern)) continue;
        s.reported_patterns.push_back(std::move(pattern));
        return RESULT_FOUND;
    }
    return RESULT_EXHAUSTED;
}

const char* PortfolioFinder::summary() const {
    switch (stage) {
    case RACING:
        return "Portfolio: neither has answered yet";
    case BACKTRACKER_LEADS:
        return "Portfolio: the backtracker answered first; the SAT solvers go on to the last "
               "object";
    case BACKTRACKER_ALONE:
        return sh->enumerate ? "Portfolio: the backtracker answered first and searched to the end"
                             : "Portfolio: the backtracker answered first";
    case SAT_SOLVER:
        return "Portfolio: the SAT solver answered first";
    case REPLAYING:
        return "Portfolio: the backtracker answered first; a SAT solver found the last object "
               "first";
    }
    return "";
}

SearchResult PortfolioFinder::find_next(Search& s) {
    switch (stage) {
    case BACKTRACKER_ALONE:
        return search_loop(s);
    case SAT_SOLVER:
        return sat_step(s);
    case REPLAYING:
        return replay(s);
    case RACING:
    case BACKTRACKER_LEADS:
        break;
    }
    if (s.stop_requested) return RESULT_PENDING;
    return race(s);
}

} // namespace

void install_portfolio_finder(Search& s) {
    s.finder = std::make_unique<PortfolioFinder>();
}
