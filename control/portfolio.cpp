#include "control/portfolio.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "sat/sat_finder.h"

namespace {

// Sets the record's unknown cells to the states of the same cells in `from`, a record of the same
// search holding a complete object; false (nothing left set) when the record refuses them.
bool set_cells_as_in(Search& s, Search& from) {
    const SearchSettings& st = s.settings;
    // The distance rule is checked whole by accept_object, as for any SAT model.
    const bool paused = s.near_test_paused;
    s.near_test_paused = true;
    bool consistent = true;
    for (int gen = 0; gen < st.gen_count && consistent; ++gen)
        for (int col = 1; col <= st.col_count && consistent; ++col)
            for (int row = 1; row <= st.row_count && consistent; ++row) {
                Cell* c = find_cell(s, row, col, gen);
                const uint8_t state = find_cell(from, row, col, gen)->state;
                if (c->state == UNK && state != UNK) consistent = set_cell(s, c, state, false);
            }
    consistent = consistent && propagate(s);
    s.near_test_paused = paused;
    if (!consistent) unset_entries_to(s, 0);
    return consistent;
}

class PortfolioFinder final : public ObjectFinder {
  public:
    ~PortfolioFinder() override { stop_rivals(); }
    SearchResult find_next(Search& s) override;
    const char* progress_name() const override { return sat ? sat->progress_name() : nullptr; }

  private:
    // A SAT solver with a seed of its own on a copy of the search.
    struct Rival {
        std::unique_ptr<Search> search;
        std::thread thread;
        SearchResult result = RESULT_PENDING; // written before the rival marks itself done
    };
    enum Winner { UNDECIDED, BACKTRACKER, SAT_SOLVER };
    Winner winner = UNDECIDED;
    std::vector<Rival> rivals;
    Search* record = nullptr;
    std::atomic<int> first_done{-1};   // the rival that answered first
    std::unique_ptr<ObjectFinder> sat; // the SAT back end on the record, once it has won

    bool start_rivals(Search& s);
    void run_rival(size_t index);
    void stop_rivals();
    void backtracker_wins(Search& s);
    SearchResult take_answer(Search& s, Rival& first);
    SearchResult race(Search& s);
};

// A rival searches until it has an object that passes the tests, has none left, or is stopped.
void PortfolioFinder::run_rival(size_t index) {
    Rival& rival = rivals[index];
    Search& r = *rival.search;
    SearchResult result;
    for (;;) {
        result = r.finder->find_next(r);
        if (result != RESULT_FOUND || accept_object(r)) break;
    }
    rival.result = result;
    int none = -1;
    if (result != RESULT_PENDING && first_done.compare_exchange_strong(none, int(index)))
        record->yield_requested.store(true);
}

// The copies are prepared here, on the search's thread: preparing reports (the title), which
// only that thread may do. It takes a fraction of what the solver's clauses take, which it
// builds on its own thread, where a stop interrupts it.
bool PortfolioFinder::start_rivals(Search& s) {
    record = &s;
    if (rivals.empty()) {
        SearchSettings edited = s.settings;
        edited.search_engine = ENGINE_SAT;
        const int count = std::max(1, s.portfolio_threads - 1);
        for (int i = 0; i < count; ++i) {
            Rival rival;
            rival.search = make_search();
            // Prepared as the record was, so it cannot fail where the record did not.
            if (!prepare_search_record(*rival.search, edited, s.initial_grid)) return false;
            rival.search->finder = make_sat_finder(true, i);
            rival.search->reported_patterns = s.reported_patterns;
            rivals.push_back(std::move(rival));
        }
        // Preparing set the title from the copy's count; the record's goes on.
        update_title(s);
    }
    first_done = -1;
    for (size_t i = 0; i < rivals.size(); ++i) {
        rivals[i].search->stop_requested = false;
        // std::thread reports a failed start by throwing; the others race without it.
        try {
            rivals[i].thread = std::thread([this, i] { run_rival(i); });
        } catch (const std::system_error&) {
            if (i == 0) return false;
        }
    }
    return true;
}

void PortfolioFinder::stop_rivals() {
    for (Rival& rival : rivals) rival.search->stop_requested = true;
    for (Rival& rival : rivals)
        if (rival.thread.joinable()) rival.thread.join();
    for (Rival& rival : rivals) rival.search->stop_requested = false;
    if (record) record->yield_requested = false;
}

void PortfolioFinder::backtracker_wins(Search& s) {
    stop_rivals();
    rivals.clear();
    winner = BACKTRACKER;
    s.settings.search_engine = ENGINE_BACKTRACK;
}

SearchResult PortfolioFinder::race(Search& s) {
    if (!start_rivals(s)) {
        backtracker_wins(s);
        return search_loop(s);
    }
    for (;;) {
        const SearchResult result = search_loop(s);
        if (result == RESULT_FOUND && !accept_object(s)) continue; // backs up from it
        if (result != RESULT_PENDING) {
            backtracker_wins(s);
            return result;
        }
        // A rival that answered wins even when a stop came at the same time: its object is
        // then left pending, as the backtracker's would be.
        if (!s.stop_requested && !s.yield_requested) continue;
        stop_rivals();
        const int index = first_done.load();
        if (index < 0) return RESULT_PENDING; // the rivals keep what they learned
        return take_answer(s, rivals[size_t(index)]);
    }
}

// A SAT solver answered first: the backtracker's trail goes, the solver's object comes.
SearchResult PortfolioFinder::take_answer(Search& s, Rival& first) {
    unset_entries_to(s, 0);
    s.next_to_check = 0;
    winner = SAT_SOLVER;
    s.settings.search_engine = ENGINE_SAT;
    s.reported_patterns = first.search->reported_patterns;
    sat = make_sat_finder();
    const SearchResult answer = first.result;
    const bool found = answer == RESULT_FOUND && set_cells_as_in(s, *first.search);
    rivals.clear();
    if (found) return RESULT_FOUND;
    return answer == RESULT_FOUND ? sat->find_next(s) : RESULT_EXHAUSTED;
}

SearchResult PortfolioFinder::find_next(Search& s) {
    switch (winner) {
    case BACKTRACKER:
        return search_loop(s);
    case SAT_SOLVER:
        return sat->find_next(s);
    case UNDECIDED:
        break;
    }
    if (s.stop_requested) return RESULT_PENDING;
    return race(s);
}

} // namespace

void install_portfolio_finder(Search& s) {
    s.finder = std::make_unique<PortfolioFinder>();
}
