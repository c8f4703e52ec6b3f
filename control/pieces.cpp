// SPDX-License-Identifier: MIT
#include "control/pieces.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "control/error_report.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/observer.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/dump_file.h"

namespace {

bool completed_result(int result) {
    return result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START;
}

// A candidate object met while splitting: reported as the search thread reports one (the
// writer takes one at a time, see split_pieces).
bool report_object(Search& s, ObjectWriter& write, SplitCounts& counts) {
    if (!accept_object(s)) return true;
    const bool written = write.write_object(s);
    if (written) {
        count_solution(s);
        ++counts.objects;
        return true;
    }
    // Not written: the piece keeps it pending, so that loading the piece reports it again.
    s.own.search_result = RESULT_FOUND;
    return false;
}

enum Advance { ADVANCE_OPEN, ADVANCE_EMPTY, ADVANCE_FAILED };

// Searches on from the piece the record is in until its trail holds a free choice (the piece can
// be split) or the piece is used up, reporting the objects on the way as the search loop would
// meet them.
Advance advance_to_choice(Search& s, ObjectWriter& write, SplitCounts& counts) {
    if (s.own.search_result == RESULT_FOUND) {
        s.own.search_result = RESULT_PENDING;
        if (!report_object(s, write, counts)) return ADVANCE_FAILED;
    }
    for (;;) {
        const CellPick pick = s.choose_next_cell(s, TrialUse::undo);
        Cell* cell = pick.cell;
        if (cell == nullptr) {
            // Every cell decided and reported: the other value of the newest choice comes next.
            Cell* chosen = back_up(s);
            if (chosen == nullptr) return ADVANCE_EMPTY;
            if (!try_state(s, static_cast<uint8_t>(10 - s.backed_up_state), chosen, false))
                return ADVANCE_EMPTY;
        } else {
            if (shallowest_choice(s, 0) >= 0) return ADVANCE_OPEN;
            if (!try_state(s, pick.first, cell, true)) return ADVANCE_EMPTY;
        }
        // Each step that stands is a calculation, as the search loop counts them.
        ++counts.calculations;
        if (every_cell_decided(s) && !report_object(s, write, counts)) return ADVANCE_FAILED;
    }
}

// Stops the loop at its first step boundary: a probe's budget is its update interval.
class StopAtFirstStep final : public RunObserver {
  public:
    bool should_stop(Search&) override { return true; }
};

// Searches the piece the record is in for `calculations` calculations, reporting its objects.
Advance probe_piece(Search& s, int calculations, ObjectWriter& write, SplitCounts& counts) {
    if (calculations <= 0) return ADVANCE_OPEN;
    const int64_t calculated_before = calculations_made(s);
    RunObserver* const observer = s.observer;
    const int interval = s.settings.screen_update_interval;
    StopAtFirstStep stop_at_first_step;
    s.observer = &stop_at_first_step;
    s.settings.screen_update_interval = calculations;
    s.calcs_since_update = 0;
    s.stop_requested = false;
    int& result = s.own.search_result;
    Advance outcome = ADVANCE_OPEN;
    for (;;) {
        if (result == RESULT_PENDING) result = search_loop(s);
        // The loop also polls its observer as it ends: the end counts, not the stop.
        if (completed_result(result)) {
            outcome = ADVANCE_EMPTY;
            break;
        }
        if (s.stop_requested) break;
        result = RESULT_PENDING;
        if (!report_object(s, write, counts)) {
            outcome = ADVANCE_FAILED;
            break;
        }
    }
    counts.calculations += calculations_made(s) - calculated_before;
    s.stop_requested = false;
    s.observer = observer;
    s.settings.screen_update_interval = interval;
    return outcome;
}

void prepare_for_load(const SearchSource& source, Search& s) {
    s.settings = source.edited;
    s.derived = derive_settings(s.settings);
    clear_search_state(s);
    s.calc_count = -1;
    update_title(s);
}

} // namespace

SearchSource source_from_settings() {
    SearchSource source;
    source.edited = settings;
    source.drawn = std::make_unique<DrawnGrid>();
    // The box alone: the planes beside it are the user's and no record reads them.
    resize_grid(source.drawn->cells, settings.gen_count, settings.col_count, settings.row_count,
                GRID_UNKNOWN);
    copy_grid_area(source.drawn->cells, view_grid, settings.gen_count, settings.col_count,
                   settings.row_count);
    return source;
}

bool source_from_file(const std::string& file_name, SearchSource& source) {
    source.edited = settings;
    source.state_file = file_name;
    source.piece_offsets.clear();
    source.piece_lines.clear();
    const std::string& path = file_name;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        show_message("“{}” is not a regular file\n", file_name);
        return false;
    }
    FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        show_message("Cannot open state file “{}”\n", file_name);
        return false;
    }
    // Only a version line begins with V; every piece starts with one.
    long offset = 0;
    int line = 1;
    bool line_start = true;
    for (int ch; (ch = std::fgetc(in)) != EOF; ++offset) {
        if (line_start && ch == 'V') {
            source.piece_offsets.push_back(offset);
            source.piece_lines.push_back(line);
        }
        line_start = ch == '\n';
        if (line_start) ++line;
    }
    std::fclose(in);
    // A file that does not start with a version line is left to the reader, which names what
    // is missing (rather than reading the pieces after what the file starts with).
    if (source.piece_offsets.empty() || source.piece_offsets.front() != 0) {
        source.piece_offsets.insert(source.piece_offsets.begin(), 0);
        source.piece_lines.insert(source.piece_lines.begin(), 1);
    }
    return true;
}

bool is_multi_piece_file(const SearchSource& source) {
    return !source.state_file.empty() && source.piece_offsets.size() > 1;
}

bool build_piece_record(const SearchSource& source, PieceRecord& record) {
    record.search = make_search();
    Search& s = *record.search;
    if (source.state_file.empty()) {
        if (!reported_ok(prepare_search_record(s, source.edited, source.drawn->cells)))
            return false;
        record.head = s.search_position;
        return true;
    }
    prepare_for_load(source, s);
    if (!reported_ok(read_dump_at(s, source.state_file, source.piece_offsets.front(), nullptr,
                                  source.piece_lines.front())))
        return false;
    // Pieces and threads divide the backtracker's tree; another back end's state has none.
    if (s.own.back_end != ENGINE_BACKTRACK) {
        show_message("“{}” is a search of the SAT back end or the portfolio: continue it without "
                     "--threads and --split\n",
                     source.state_file);
        return false;
    }
    record.head = s.setting_top > 0 ? s.position_stack[0] : s.search_position;
    undo_trail_to(s, 0);
    s.search_position = record.head;
    s.own.search_result = RESULT_PENDING;
    return true;
}

Piece piece_of(Search& s) {
    Piece piece;
    piece.trail = trail_of(s);
    piece.search_result = s.own.search_result;
    return piece;
}

bool read_source_pieces(const SearchSource& source, PieceRecord& record, std::vector<Piece>& pieces,
                        int& solutions_found) {
    pieces.clear();
    solutions_found = 0;
    if (source.state_file.empty()) {
        Piece whole;
        whole.search_result = record.search->own.search_result;
        pieces.push_back(whole);
        return true;
    }
    const SearchSettings& base = record.search->settings;
    // One scratch record reads every piece in turn: a record is megabytes. A piece of the same
    // search as the one before it is read without setting the search up again.
    std::unique_ptr<Search> scratch = make_search();
    const std::string& name = source.state_file;
    TrailBase trail_base;
    for (size_t piece = 0; piece < source.piece_offsets.size(); ++piece) {
        const long offset = source.piece_offsets[piece];
        const int line = source.piece_lines[piece];
        Error error;
        const ReadAgain again =
            read_dump_again_at(*scratch, name, offset, trail_base, line, &error);
        if (again == READ_AGAIN_FAILED) return reported_ok(error);
        if (again == READ_AGAIN_OTHER_SEARCH) {
            release_cells(*scratch);
            prepare_for_load(source, *scratch);
            if (!reported_ok(read_dump_at(*scratch, name, offset, &trail_base, line))) return false;
        }
        const SearchSettings& st = scratch->settings;
        if (st.row_count != base.row_count || st.col_count != base.col_count ||
            st.gen_count != base.gen_count) {
            show_message("The pieces of “{}” are not pieces of one search\n", source.state_file);
            return false;
        }
        const SearchOwnState& own = scratch->own;
        if (own.solutions_found > 0) solutions_found += own.solutions_found;
        if (!completed_result(own.search_result)) pieces.push_back(piece_of(*scratch));
    }
    return true;
}

bool enter_piece(PieceRecord& record, const Piece& piece) {
    Search& s = *record.search;
    if (!replay_trail(s, piece.trail, record.head, piece.last_after_propagation)) {
        undo_trail_to(s, 0);
        return false;
    }
    s.own.search_result = piece.search_result;
    // The other value of a choice given away is a calculation, as it is when the search that
    // made the choice backs up to it: one thread and many count the same.
    if (piece.last_after_propagation) s.calc_count = std::max<int64_t>(s.calc_count, 0) + 1;
    // A choice given away whose other value decides every cell is an object not yet reported.
    if (piece.last_after_propagation && every_cell_decided(s)) s.own.search_result = RESULT_FOUND;
    return true;
}

int write_pieces_to(FILE* out, int count, Search* (*put)(int index, void* context), void* context,
                    int solutions_found) {
    int written = 0;
    for (int i = 0; i < count; ++i) {
        Search* s = put(i, context);
        if (s == nullptr) continue;
        const int kept = s->own.solutions_found;
        s->own.solutions_found = written == 0 ? solutions_found : 0;
        write_dump_text(*s, out);
        s->own.solutions_found = kept;
        ++written;
    }
    return written;
}

int write_multi_piece_file(const std::string& path, int count,
                           Search* (*put)(int index, void* context), void* context,
                           int solutions_found) {
    struct Writing {
        int count;
        Search* (*put)(int, void*);
        void* context;
        int solutions_found;
        int written_pieces;
        bool started;
    } writing{count, put, context, solutions_found, 0, false};
    auto write_pieces = [](FILE* out, void* w) {
        Writing& writing = *static_cast<Writing*>(w);
        writing.started = true;
        writing.written_pieces = write_pieces_to(out, writing.count, writing.put, writing.context,
                                                 writing.solutions_found);
        return writing.written_pieces > 0;
    };
    // Only a file that had no piece to hold is no failure: every other one has had its message.
    if (!reported_ok(write_state_file(path, write_pieces, &writing)))
        return writing.started && writing.written_pieces == 0 ? 0 : -1;
    return writing.written_pieces;
}

namespace {

// Knuth's estimate of the size of a search tree: a random descent from the root multiplies the
// number of consistent values at each choice, and the products along the way, summed, estimate
// the number of nodes (steps of the search) below the root; averaged over several descents and
// kept as a base-2 logarithm. The nodes, not the leaves, are what a piece costs: pieces of one
// search with the same number of leaves differed a hundredfold in their calculations. Its
// spread is wide all the same (a subtree estimated at 2^12 steps held 9 million calculations),
// so the search is cut into many more subtrees than pieces (see SUBTREES_PER_PIECE). Over
// thousands of subtrees the descents are a large part of the split's time, and 32 of them
// balanced the pieces as well as 64 (16 did not).
constexpr int ESTIMATE_DESCENTS = 32;

// The pieces cut side by side in one round: enough for the threads of a large machine, and a
// constant, so that the pieces do not depend on the number of threads.
constexpr int CUT_ROUND = 32;

uint64_t next_random(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool value_consistent(Search& s, Cell* cell, uint8_t value) {
    const int top = s.setting_top;
    const bool ok = set_cell(s, cell, value, true) && propagate(s);
    undo_trail_to(s, top);
    return ok;
}

// log2(2^a + 2^b) without leaving the range of a double.
double add_logs(double a, double b) {
    const double high = std::max(a, b), low = std::min(a, b);
    return high + std::log2(1 + std::exp2(low - high));
}

// The estimate for the subtree below the record's state; the state is left as it was.
double estimate_log_size(Search& s, uint64_t random) {
    const int base = s.setting_top;
    double total = 0;
    bool first = true;
    for (int descent = 0; descent < ESTIMATE_DESCENTS; ++descent) {
        double width = 0;     // log2 of the product of the consistent values so far
        double log_nodes = 0; // log2 of the sum of those products: the root counts one
        for (;;) {
            const CellPick pick = s.choose_next_cell(s, TrialUse::undo);
            Cell* cell = pick.cell;
            if (cell == nullptr) break;
            // The value to follow is drawn first; the other is only tested, so that a step
            // costs two propagations, not three. The impact chooser has tried its pick with both
            // values (with ON only, when ON failed): what its trials tell is not tried again.
            const uint8_t value = (next_random(random) & 1) != 0 ? ON : OFF;
            const uint8_t other = static_cast<uint8_t>(10 - value);
            const bool tried = pick.trialled;
            if (tried && pick.refuted == value) {
                // The other value is forced, or the descent ends here.
                if (!(set_cell(s, cell, other, true) && propagate(s))) break;
            } else {
                const bool other_consistent =
                    tried ? pick.refuted != other : value_consistent(s, cell, other);
                const int top = s.setting_top;
                if (set_cell(s, cell, value, true) && propagate(s)) {
                    if (other_consistent) width += 1;
                } else {
                    undo_trail_to(s, top);
                    if (!other_consistent) break;
                    if (!(set_cell(s, cell, other, true) && propagate(s))) break;
                }
            }
            log_nodes = add_logs(log_nodes, width);
        }
        undo_trail_to(s, base);
        total = first ? log_nodes : add_logs(total, log_nodes);
        first = false;
    }
    return total - std::log2(static_cast<double>(ESTIMATE_DESCENTS));
}

// Open pieces, the one with the largest estimate first.
struct SizedPiece {
    double log_size;
    long order;
    Piece piece;
};
bool smaller(const SizedPiece& a, const SizedPiece& b) {
    return a.log_size != b.log_size ? a.log_size < b.log_size : a.order > b.order;
}

// The largest estimate's share of all of them (the heap's front is the largest).
double largest_share(const std::vector<SizedPiece>& open) {
    if (open.empty()) return 0;
    const double top = open.front().log_size;
    double sum = 0;
    for (const SizedPiece& p : open) sum += std::exp2(p.log_size - top);
    return 1 / sum;
}

// How many of the largest pieces the next round cuts (0: none, the goal is reached). Each cut
// adds one piece at most, so a round stays within the most pieces the goal allows.
int pieces_to_cut(const std::vector<SizedPiece>& open, const SplitGoal& goal) {
    if (open.empty()) return 0;
    const int count = static_cast<int>(open.size());
    if (count >= goal.wanted) {
        if (count >= goal.most || goal.largest_share <= 0) return 0;
        if (largest_share(open) <= goal.largest_share) return 0;
    }
    const int room = (goal.most > count ? goal.most : goal.wanted) - count;
    return std::clamp(room, 1, std::min(CUT_ROUND, count));
}

// One piece cut in a round: the largest pieces of a round are cut side by side, each in a
// record of its own, and their results are taken in the order the pieces were handed out, so
// that the pieces written do not depend on the number of threads.
struct Cut {
    SizedPiece piece;
    long orders[2] = {0, 0}; // of the two pieces it may make: their estimates' random numbers
    std::vector<SizedPiece> made;
    SplitCounts counts;
    bool failed = false;
};

// The estimate of an open piece from its root, the state before its oldest open choice; each
// piece draws its own random numbers, so that its estimate does not depend on the others. The
// record is left in the piece.
double estimate_piece(PieceRecord& record, const Piece& piece, long order) {
    Search& s = *record.search;
    if (completed_result(piece.search_result) || !enter_piece(record, piece)) return 0;
    const int root = shallowest_choice(s, 0);
    if (root >= 0) undo_trail_to(s, root);
    return estimate_log_size(s, 0x5155u + static_cast<uint64_t>(order) * 0x2545F491u);
}

// Searches the piece for a moment and, when it has not ended, cuts it at its oldest open choice
// into the piece with that value forced and the piece with the other value.
void cut_piece(PieceRecord& record, const SplitGoal& goal, ObjectWriter& write, Cut& cut) {
    Search& s = *record.search;
    Piece& piece = cut.piece.piece;
    if (completed_result(piece.search_result) || !enter_piece(record, piece)) return;
    Advance advance = probe_piece(s, goal.probe_calculations, write, cut.counts);
    if (advance == ADVANCE_OPEN) advance = advance_to_choice(s, write, cut.counts);
    if (advance == ADVANCE_FAILED) {
        cut.failed = true;
        cut.made.push_back({0, cut.orders[0], piece_of(s)});
        return;
    }
    if (advance == ADVANCE_EMPTY) return;
    const int choice = shallowest_choice(s, 0);
    Piece kept = piece_of(s);
    kept.trail[static_cast<size_t>(choice)].chosen = false;
    Piece other;
    bool other_open = false;
    if (take_other_value(s, choice)) {
        // The step the whole search takes when it backs up into the other value.
        ++cut.counts.calculations;
        if (every_cell_decided(s)) {
            // The other value decides everything and leaves no choice: one object.
            s.own.search_result = RESULT_PENDING;
            if (!report_object(s, write, cut.counts)) {
                cut.failed = true;
                cut.made.push_back({0, cut.orders[0], std::move(kept)});
                cut.made.push_back({0, cut.orders[1], piece_of(s)});
                return;
            }
        } else {
            other = piece_of(s);
            other_open = true;
        }
    }
    const double kept_size = estimate_piece(record, kept, cut.orders[0]);
    cut.made.push_back({kept_size, cut.orders[0], std::move(kept)});
    if (other_open) {
        const double other_size = estimate_piece(record, other, cut.orders[1]);
        cut.made.push_back({other_size, cut.orders[1], std::move(other)});
    }
}

// The records of the threads that cut; the caller's record is the first.
struct Cutters {
    std::vector<PieceRecord*> records;
    std::vector<PieceRecord> built;
};

// Runs work(0) on the calling thread and work(1) ... work(helpers) on threads of their own; a
// thread that cannot start leaves its share to the others.
template <typename Work> void run_side_by_side(size_t helpers, Work work) {
    std::vector<std::thread> threads;
    ReportSink* sink = thread_report_sink();
    for (size_t t = 1; t <= helpers; ++t) {
        try {
            threads.emplace_back([work, t, sink] {
                install_thread_report_sink(sink);
                work(t);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    work(size_t{0});
    for (std::thread& thread : threads) thread.join();
}

// The caller's writer behind this split's own lock: several cutters meet objects at once.
class OneAtATime final : public ObjectWriter {
  public:
    explicit OneAtATime(ObjectWriter& to) : to_(to) {}
    bool write_object(Search& s) override {
        std::lock_guard lock(mutex_);
        return to_.write_object(s);
    }

  private:
    ObjectWriter& to_;
    std::mutex mutex_;
};

// Cuts the round's pieces on the records' threads, each taking the next piece not yet taken.
void cut_round(Cutters& cutters, std::vector<Cut>& cuts, const SplitGoal& goal,
               ObjectWriter& write) {
    std::atomic<size_t> next{0};
    run_side_by_side(std::min(cutters.records.size(), cuts.size()) - 1, [&](size_t t) {
        for (size_t i; (i = next.fetch_add(1)) < cuts.size();)
            cut_piece(*cutters.records[t], goal, write, cuts[i]);
    });
}

} // namespace

SplitGoal split_goal_for(int wanted, int subtrees_per_piece) {
    SplitGoal goal;
    const long long subtrees = static_cast<long long>(wanted) * std::max(subtrees_per_piece, 1);
    goal.wanted = static_cast<int>(std::min<long long>(subtrees, INT_MAX / 4));
    goal.probe_calculations = SPLIT_PROBE_CALCULATIONS;
    goal.largest_share = 1.0 / goal.wanted;
    goal.most = 4 * goal.wanted;
    return goal;
}

bool split_pieces(const SearchSource& source, PieceRecord& record, std::vector<Piece>& pieces,
                  const SplitGoal& goal, int threads, ObjectWriter& write, SplitCounts& counts) {
    Search& s = *record.search;
    Cutters cutters{{&record}, {}};
    // Records are megabytes and take a moment to set up: one for each thread, built once.
    cutters.built.resize(static_cast<size_t>(std::max(threads, 1) - 1));
    bool ok = true;
    for (PieceRecord& built : cutters.built) {
        if (!build_piece_record(source, built)) {
            ok = false;
            break;
        }
        cutters.records.push_back(&built);
    }
    // The split cuts several pieces at once, each in its own record: their objects go out one at
    // a time, under this split's own lock.
    OneAtATime one_at_a_time(write);
    std::vector<SizedPiece> open;
    long order = 0;
    for (Piece& piece : pieces) {
        const double log_size = estimate_piece(record, piece, order);
        open.push_back({log_size, order++, std::move(piece)});
        std::push_heap(open.begin(), open.end(), smaller);
    }
    pieces.clear();
    // The largest pieces are cut next: searched for a moment and, when they have not ended, cut
    // at their oldest open choice, so that the pieces are cut where the tree holds its work.
    std::vector<Cut> cuts;
    while (ok) {
        const int count = pieces_to_cut(open, goal);
        if (count == 0) break;
        cuts.clear();
        cuts.resize(static_cast<size_t>(count));
        for (Cut& cut : cuts) {
            std::pop_heap(open.begin(), open.end(), smaller);
            cut.piece = std::move(open.back());
            open.pop_back();
            cut.orders[0] = order++;
            cut.orders[1] = order++;
        }
        cut_round(cutters, cuts, goal, one_at_a_time);
        for (Cut& cut : cuts) {
            counts.objects += cut.counts.objects;
            counts.calculations += cut.counts.calculations;
            if (cut.failed) ok = false;
            for (SizedPiece& made : cut.made) {
                open.push_back(std::move(made));
                std::push_heap(open.begin(), open.end(), smaller);
            }
        }
    }
    undo_trail_to(s, 0);
    // The largest estimate first: a caller that runs them in turn starts the long ones early
    // (--split deals them into its files in a shuffled order instead, as the estimates are
    // rough).
    std::sort(open.begin(), open.end(),
              [](const SizedPiece& a, const SizedPiece& b) { return smaller(b, a); });
    for (SizedPiece& p : open) pieces.push_back(std::move(p.piece));
    return ok;
}

std::vector<std::vector<Piece>> deal_pieces(std::vector<Piece>& pieces, int groups) {
    const size_t count = std::min(pieces.size(), static_cast<size_t>(std::max(groups, 1)));
    std::vector<std::vector<Piece>> dealt(count);
    if (count == 0) return dealt;
    // A fixed shuffle: the estimates are too rough to deal by, and a random mix of many pieces
    // evens the groups' work out where a few pieces are much larger than they look.
    std::vector<size_t> shuffled(pieces.size());
    for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
    uint64_t random = 0x51CE5u;
    for (size_t i = shuffled.size(); i > 1; --i)
        std::swap(shuffled[i - 1], shuffled[next_random(random) % i]);
    for (size_t i = 0; i < shuffled.size(); ++i)
        dealt[i % count].push_back(std::move(pieces[shuffled[i]]));
    pieces.clear();
    return dealt;
}

std::vector<PieceFileWrite> write_piece_files(const SearchSource& source, PieceRecord& record,
                                              const std::vector<std::vector<Piece>>& files,
                                              const std::vector<std::string>& names,
                                              int solutions_found, int threads) {
    std::vector<PieceFileWrite> results(files.size());
    struct FileContext {
        PieceRecord* record;
        const std::vector<Piece>* pieces;
        bool contradicted;
    };
    auto write_file = [&](PieceRecord& writer, size_t k, int solutions) {
        FileContext context{&writer, &files[k], false};
        auto put = [](int i, void* c) -> Search* {
            auto* file = static_cast<FileContext*>(c);
            if (enter_piece(*file->record, (*file->pieces)[static_cast<size_t>(i)]))
                return file->record->search.get();
            file->contradicted = true;
            return nullptr;
        };
        results[k].pieces = write_multi_piece_file(names[k], static_cast<int>(files[k].size()), put,
                                                   &context, solutions);
        results[k].contradicted = context.contradicted;
    };
    // The objects found before go with the first file written; the files after it are written
    // side by side, each thread in a record of its own (entering the pieces is most of the time).
    size_t first_rest = 0;
    while (first_rest < files.size()) {
        write_file(record, first_rest, solutions_found);
        if (results[first_rest++].pieces > 0) break;
    }
    std::atomic<size_t> next{first_rest};
    const size_t helpers =
        std::min(static_cast<size_t>(std::max(threads, 1)), files.size() - first_rest + 1) - 1;
    run_side_by_side(helpers, [&](size_t t) {
        PieceRecord built;
        // A record that cannot be built leaves its files to the others.
        if (t > 0 && !build_piece_record(source, built)) return;
        PieceRecord& writer = t > 0 ? built : record;
        for (size_t k; (k = next.fetch_add(1)) < files.size();) write_file(writer, k, 0);
    });
    return results;
}
