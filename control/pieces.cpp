#include "control/pieces.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "files/dump_file.h"

namespace {

bool completed_result(int result) {
    return result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START;
}

// Where a thread of the split run reports its objects and counts its work.
struct Reporter {
    ObjectWriter write;
    std::mutex* output; // held while an object is written: the threads share the output
    SplitCounts counts;
};

// A candidate object met while splitting: reported as the search thread reports one.
bool report_object(Search& s, Reporter& out) {
    if (!accept_object(s)) return true;
    std::lock_guard lock(*out.output);
    if (out.write(s)) {
        count_solution(s);
        ++out.counts.objects;
        return true;
    }
    // Not written: the piece keeps it pending, so that loading the piece reports it again.
    s.settings.search_result = RESULT_FOUND;
    return false;
}

enum Advance { ADVANCE_OPEN, ADVANCE_EMPTY, ADVANCE_FAILED };

// Searches on from the piece the record is in until its trail holds a free choice (the piece can
// be split) or the piece is used up, reporting the objects on the way as the search loop would
// meet them.
Advance advance_to_choice(Search& s, Reporter& out) {
    if (s.settings.search_result == RESULT_FOUND) {
        s.settings.search_result = RESULT_PENDING;
        if (!report_object(s, out)) return ADVANCE_FAILED;
    }
    for (;;) {
        Cell* cell = s.choose_next_cell(s);
        if (cell == nullptr) {
            // Every cell decided and reported: the other value of the newest choice comes next.
            Cell* chosen = back_up(s);
            if (chosen == nullptr) return ADVANCE_EMPTY;
            if (!try_state(s, static_cast<uint8_t>(10 - s.backed_up_state), chosen, false))
                return ADVANCE_EMPTY;
        } else {
            if (shallowest_choice(s, 0) >= 0) return ADVANCE_OPEN;
            if (!try_state(s, first_state(s, cell), cell, true)) return ADVANCE_EMPTY;
        }
        // Each step that stands is a calculation, as the search loop counts them.
        ++out.counts.calculations;
        if (every_cell_decided(s) && !report_object(s, out)) return ADVANCE_FAILED;
    }
}

// The record's calculations so far (the title folds the running count into the total).
int64_t calculations_of(const Search& s) {
    return s.calc_total + std::max<int64_t>(s.calc_count, 0);
}

void stop_probe(Search& s) {
    s.stop_requested = true;
}

// Searches the piece the record is in for `calculations` calculations, reporting its objects.
Advance probe_piece(Search& s, int calculations, Reporter& out) {
    if (calculations <= 0) return ADVANCE_OPEN;
    const int64_t calculated_before = calculations_of(s);
    const SearchHooks hooks = s.hooks;
    const int interval = s.settings.screen_update_interval;
    s.hooks = SearchHooks{};
    s.hooks.show_cells = stop_probe;
    s.settings.screen_update_interval = calculations;
    s.calcs_since_update = 0;
    s.stop_requested = false;
    int& result = s.settings.search_result;
    Advance outcome = ADVANCE_OPEN;
    for (;;) {
        if (result == RESULT_PENDING) result = search_loop(s);
        // The loop also calls the hook as it ends: the end counts, not the stop.
        if (completed_result(result)) {
            outcome = ADVANCE_EMPTY;
            break;
        }
        if (s.stop_requested) break;
        result = RESULT_PENDING;
        if (!report_object(s, out)) {
            outcome = ADVANCE_FAILED;
            break;
        }
    }
    out.counts.calculations += calculations_of(s) - calculated_before;
    s.stop_requested = false;
    s.hooks = hooks;
    s.settings.screen_update_interval = interval;
    return outcome;
}

void prepare_for_load(const SearchSource& source, Search& s) {
    s.settings = source.edited;
    derive_wrap_settings(s.settings);
    clear_search_state(s);
    s.calc_count = -1;
    update_title(s);
}

} // namespace

SearchSource source_from_settings() {
    SearchSource source;
    source.edited = settings;
    source.drawn = std::make_unique<DrawnGrid>();
    std::memcpy(source.drawn->cells, view_grid, sizeof(CellGrid));
    return source;
}

bool source_from_file(const std::u16string& file_name, SearchSource& source) {
    source.edited = settings;
    source.state_file = file_name;
    source.piece_offsets.clear();
    const std::string path = to_utf8(file_name.c_str());
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        show_message(u"“%s” is not a regular file\n", file_name.c_str());
        return false;
    }
    FILE* in = std::fopen(path.c_str(), "r");
    if (in == nullptr) {
        show_message(u"Cannot open state file “%s”\n", file_name.c_str());
        return false;
    }
    // Only a version line begins with V; every piece starts with one.
    long offset = 0;
    bool line_start = true;
    for (int ch; (ch = std::fgetc(in)) != EOF; ++offset) {
        if (line_start && ch == 'V') source.piece_offsets.push_back(offset);
        line_start = ch == '\n';
    }
    std::fclose(in);
    // A file without a version line is left to the reader, which names what is missing.
    if (source.piece_offsets.empty()) source.piece_offsets.push_back(0);
    return true;
}

bool is_multi_piece_file(const SearchSource& source) {
    return !source.state_file.empty() && source.piece_offsets.size() > 1;
}

bool build_piece_record(const SearchSource& source, PieceRecord& record) {
    record.search = make_search();
    Search& s = *record.search;
    if (source.state_file.empty()) {
        if (!prepare_search_record(s, source.edited, source.drawn->cells)) return false;
        record.head = s.search_position;
        return true;
    }
    prepare_for_load(source, s);
    if (!read_dump_at(s, source.state_file.c_str(), source.piece_offsets.front())) return false;
    record.head = s.setting_top > 0 ? s.position_stack[0] : s.search_position;
    undo_trail_to(s, 0);
    s.search_position = record.head;
    s.settings.search_result = RESULT_PENDING;
    return true;
}

Piece piece_of(Search& s) {
    Piece piece;
    piece.trail = trail_of(s);
    piece.search_result = s.settings.search_result;
    return piece;
}

bool read_source_pieces(const SearchSource& source, PieceRecord& record, std::vector<Piece>& pieces,
                        int& solutions_found) {
    pieces.clear();
    solutions_found = 0;
    if (source.state_file.empty()) {
        Piece whole;
        whole.search_result = record.search->settings.search_result;
        pieces.push_back(whole);
        return true;
    }
    const SearchSettings& base = record.search->settings;
    // One scratch record reads every piece in turn: a record is megabytes.
    std::unique_ptr<Search> scratch = make_search();
    for (long offset : source.piece_offsets) {
        release_cells(*scratch);
        prepare_for_load(source, *scratch);
        if (!read_dump_at(*scratch, source.state_file.c_str(), offset)) return false;
        const SearchSettings& st = scratch->settings;
        if (st.row_count != base.row_count || st.col_count != base.col_count ||
            st.gen_count != base.gen_count) {
            show_message(u"The pieces of “%s” are not pieces of one search\n",
                         source.state_file.c_str());
            return false;
        }
        if (st.solutions_found > 0) solutions_found += st.solutions_found;
        if (!completed_result(st.search_result)) pieces.push_back(piece_of(*scratch));
    }
    return true;
}

bool enter_piece(PieceRecord& record, const Piece& piece) {
    Search& s = *record.search;
    if (!replay_trail(s, piece.trail, record.head, piece.last_after_propagation)) {
        undo_trail_to(s, 0);
        return false;
    }
    s.settings.search_result = piece.search_result;
    // A choice given away whose other value decides every cell is an object not yet reported.
    if (piece.last_after_propagation && every_cell_decided(s))
        s.settings.search_result = RESULT_FOUND;
    return true;
}

int write_multi_piece_file(const std::string& path, int count,
                           Search* (*put)(int index, void* context), void* context,
                           int solutions_found) {
    const std::u16string name = from_utf8(path);
    const std::string temporary = path + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) {
        show_message(u"Cannot create “%s”\n", name.c_str());
        return -1;
    }
    int written_pieces = 0;
    for (int i = 0; i < count; ++i) {
        Search* s = put(i, context);
        if (s == nullptr) continue;
        const int kept = s->settings.solutions_found;
        s->settings.solutions_found = written_pieces == 0 ? solutions_found : 0;
        write_dump_text(*s, out);
        s->settings.solutions_found = kept;
        ++written_pieces;
    }
    bool written = std::ferror(out) == 0 && written_pieces > 0;
    if (std::fclose(out) != 0) written = false;
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = false;
    if (!written) {
        std::remove(temporary.c_str());
        if (written_pieces > 0) show_message(u"Error writing “%s”\n", name.c_str());
        return written_pieces > 0 ? -1 : 0;
    }
    return written_pieces;
}

namespace {

// Knuth's estimate of the size of a search tree: a random descent from the root multiplies the
// number of consistent values at each choice, and the products along the way, summed, estimate
// the number of nodes (steps of the search) below the root; averaged over several descents and
// kept as a base-2 logarithm. The nodes, not the leaves, are what a piece costs: pieces of one
// search with the same number of leaves differed a hundredfold in their calculations. Its spread
// is wide all the same: the work of a piece may lie behind a few long paths that few descents
// take (one piece estimated at 2^11 nodes held 25 million calculations, and 4096 descents still
// saw only 2^16), so the pieces are measured again with more descents between stages of cutting,
// a piece keeps what its parent was measured at and its other half does not hold, and the
// pieces are cut finer than asked (see SplitGoal).
constexpr int ESTIMATE_DESCENTS = 64;
// Between stages of cutting the pieces are measured again with this many descents.
constexpr int CHECK_DESCENTS = 256;
constexpr int CHECK_STAGES = 4;
// Descents that measure the other branch of each open choice, where a piece may be cut.
constexpr int CUT_DESCENTS = 16;
// The probes of new pieces stop when the split run has searched this many probes for each piece
// it may write: a search of small pieces would otherwise be searched by the split run alone.
constexpr int PROBES_PER_PIECE = 1;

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
double estimate_log_size(Search& s, uint64_t random, int descents) {
    const int base = s.setting_top;
    double total = 0;
    bool first = true;
    for (int descent = 0; descent < descents; ++descent) {
        double width = 0;     // log2 of the product of the consistent values so far
        double log_nodes = 0; // log2 of the sum of those products: the root counts one
        while (Cell* cell = s.choose_next_cell(s)) {
            // The value to follow is drawn first; the other is only tested, so that a step
            // costs two propagations, not three.
            const uint8_t value = (next_random(random) & 1) != 0 ? ON : OFF;
            const uint8_t other = static_cast<uint8_t>(10 - value);
            const bool other_consistent = value_consistent(s, cell, other);
            const int top = s.setting_top;
            if (set_cell(s, cell, value, true) && propagate(s)) {
                if (other_consistent) width += 1;
            } else {
                undo_trail_to(s, top);
                if (!other_consistent) break;
                if (!(set_cell(s, cell, other, true) && propagate(s))) break;
            }
            log_nodes = add_logs(log_nodes, width);
        }
        undo_trail_to(s, base);
        total = first ? log_nodes : add_logs(total, log_nodes);
        first = false;
    }
    return total - std::log2(static_cast<double>(descents));
}

// Open pieces, the one with the largest estimate first.
struct SizedPiece {
    double log_size = 0;
    long order = 0;
    Piece piece;
    bool remeasured = false; // by CHECK_DESCENTS descents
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

bool cut_further(const std::vector<SizedPiece>& open, const SplitGoal& goal) {
    if (open.empty()) return false;
    const int count = static_cast<int>(open.size());
    if (count < goal.wanted) return true;
    if (count >= goal.most || goal.largest_share <= 0) return false;
    return largest_share(open) > goal.largest_share;
}

// The estimate of the piece the record is in, from its root: the state before its oldest open
// choice. The random numbers come from the piece's order and the number of descents, so that an
// estimate is the same whichever thread makes it.
double estimate_from_root(Search& s, long order, int descents) {
    const int root = shallowest_choice(s, 0);
    if (root >= 0) undo_trail_to(s, root);
    const uint64_t seed = 0x5155u + static_cast<uint64_t>(order) * 0x2545F491u +
                          static_cast<uint64_t>(descents) * 0x9E3779B9u;
    return estimate_log_size(s, seed, descents);
}

// What a thread of the split run leaves of a piece: none, one or two open pieces, measured. A
// failed write leaves what it was in, its object pending, unmeasured.
struct Cut {
    SizedPiece halves[2];
    int count = 0;
    bool failed = false;
};

void keep_unmeasured(Cut& cut, Piece piece, long order) {
    SizedPiece& half = cut.halves[cut.count++];
    half.log_size = 0;
    half.order = order;
    half.piece = std::move(piece);
}

// A new piece, the record in it: searched for goal.probe_calculations (a piece that ends within
// them is finished here, not written), then measured. False when a write failed.
bool settle_piece(PieceRecord& record, long order, const SplitGoal& goal, Reporter& out, Cut& cut) {
    Search& s = *record.search;
    const Advance advance = probe_piece(s, goal.probe_calculations, out);
    if (advance == ADVANCE_EMPTY) return true;
    keep_unmeasured(cut, piece_of(s), order);
    if (advance == ADVANCE_FAILED) {
        cut.failed = true;
        return false;
    }
    cut.halves[cut.count - 1].log_size = estimate_from_root(s, order, ESTIMATE_DESCENTS);
    return true;
}

// A piece of the source, settled as a new piece.
Cut settle_source_piece(PieceRecord& record, const Piece& piece, long order, const SplitGoal& goal,
                        Reporter& out) {
    Cut cut;
    if (!completed_result(piece.search_result) && enter_piece(record, piece))
        settle_piece(record, order, goal, out, cut);
    return cut;
}

// The open choice of the record's trail whose other value looks to hold the most work (its
// subtree estimated by a few descents); the record is left at the oldest open choice.
int largest_other_branch(Search& s, long order) {
    int best = -1;
    double best_size = 0;
    for (int i = s.setting_top - 1; i >= 0; --i) {
        Cell* cell = s.setting_stack[i];
        if (!cell->chosen) continue;
        const uint8_t other = static_cast<uint8_t>(10 - cell->state);
        undo_trail_to(s, i);
        if (set_cell(s, cell, other, false) && propagate(s)) {
            const uint64_t seed = 0xC2B2AE35u + static_cast<uint64_t>(order) * 0x2545F491u +
                                  static_cast<uint64_t>(i) * 0x9E3779B9u;
            const double size = estimate_log_size(s, seed, CUT_DESCENTS);
            if (best < 0 || size >= best_size) {
                best = i;
                best_size = size;
            }
        }
        undo_trail_to(s, i);
        if (best < 0) best = i;
    }
    return best;
}

// The piece cut at its oldest open choice into the piece with that value forced and the piece
// with the other value, and both settled.
Cut cut_piece(PieceRecord& record, const Piece& piece, double log_size, long first_order,
              const SplitGoal& goal, Reporter& out) {
    Search& s = *record.search;
    Cut cut;
    if (completed_result(piece.search_result) || !enter_piece(record, piece)) return cut;
    const Advance advance = advance_to_choice(s, out);
    if (advance == ADVANCE_EMPTY) return cut;
    if (advance == ADVANCE_FAILED) {
        cut.failed = true;
        keep_unmeasured(cut, piece_of(s), first_order);
        return cut;
    }
    int choice = shallowest_choice(s, 0);
    Piece kept = piece_of(s);
    if (goal.deep_cuts) {
        choice = largest_other_branch(s, first_order);
        if (!enter_piece(record, kept)) return cut;
    }
    kept.trail[static_cast<size_t>(choice)].chosen = false;
    if (take_other_value(s, choice)) {
        // The step the whole search takes when it backs up into the other value.
        ++out.counts.calculations;
        // The older open choices belong to the kept piece: in this one they are forced.
        for (int i = 0; i < choice; ++i) s.setting_stack[i]->chosen = 0;
        if (every_cell_decided(s)) {
            // The other value decides everything and leaves no choice: one object.
            s.settings.search_result = RESULT_PENDING;
            if (!report_object(s, out)) {
                cut.failed = true;
                keep_unmeasured(cut, std::move(kept), first_order);
                keep_unmeasured(cut, piece_of(s), first_order + 1);
                return cut;
            }
        } else if (!settle_piece(record, first_order + 1, goal, out, cut)) {
            // The record stood in the other piece.
            keep_unmeasured(cut, std::move(kept), first_order);
            return cut;
        }
    }
    const int others = cut.count;
    if (enter_piece(record, kept) && settle_piece(record, first_order, goal, out, cut) &&
        cut.count > others) {
        // What the piece was measured at and the other piece does not hold is left in this
        // one: when a piece held far more than its own descents see (its parent was measured
        // again), this one does, and its estimate should not lose that.
        const double other_size = others > 0 ? cut.halves[0].log_size : -1e9;
        double& kept_size = cut.halves[cut.count - 1].log_size;
        if (log_size > other_size) {
            const double rest = log_size + std::log2(1 - std::exp2(other_size - log_size));
            kept_size = std::max(kept_size, rest);
        }
    }
    return cut;
}

// Runs job(0) ... job(count - 1), each on a thread of its own but job(0), which runs here.
template <typename Job> void run_on_threads(int count, const Job& job) {
    std::vector<std::thread> helpers;
    for (int k = 1; k < count; ++k) helpers.emplace_back(job, k);
    if (count > 0) job(0);
    for (std::thread& t : helpers) t.join();
}

} // namespace

SplitGoal split_goal_for(int wanted) {
    SplitGoal goal;
    goal.wanted = wanted;
    goal.probe_calculations = SPLIT_PROBE_CALCULATIONS;
    goal.largest_share = 1.0 / wanted;
    goal.deep_cuts = true;
    goal.most = wanted > INT_MAX / 4 ? INT_MAX : 4 * wanted;
    return goal;
}

bool split_pieces(PieceRecord& record, std::vector<Piece>& pieces, const SplitGoal& goal,
                  ObjectWriter write, SplitCounts& counts, std::vector<PieceRecord>* helpers) {
    // Thread k works in records[k]. The pieces are cut in rounds of one piece per thread, the
    // largest first, and a round's results are taken in the order of its pieces, so that the
    // pieces written depend on the number of threads but not on their timing.
    std::vector<PieceRecord*> records{&record};
    if (helpers != nullptr)
        for (PieceRecord& r : *helpers) records.push_back(&r);
    const int threads = static_cast<int>(records.size());
    std::mutex output;
    std::vector<Reporter> reporters(static_cast<size_t>(threads), Reporter{write, &output, {}});

    std::vector<SizedPiece> open;
    bool ok = true;
    auto take = [&](Cut& cut) {
        if (cut.failed) ok = false;
        for (int h = 0; h < cut.count; ++h) {
            open.push_back(std::move(cut.halves[h]));
            std::push_heap(open.begin(), open.end(), smaller);
        }
    };
    std::vector<Cut> cuts(pieces.size());
    run_on_threads(threads, [&](int k) {
        const size_t step = static_cast<size_t>(threads);
        for (size_t i = static_cast<size_t>(k); i < pieces.size(); i += step)
            cuts[i] =
                settle_source_piece(*records[static_cast<size_t>(k)], pieces[i],
                                    static_cast<long>(i), goal, reporters[static_cast<size_t>(k)]);
    });
    for (Cut& cut : cuts) take(cut);
    long order = static_cast<long>(pieces.size());
    pieces.clear();

    const int limit = std::max(goal.wanted, goal.most);
    const long long probe_budget =
        static_cast<long long>(limit) * goal.probe_calculations * PROBES_PER_PIECE;
    SplitGoal round_goal = goal;
    std::vector<Piece> round;
    std::vector<double> sizes;
    std::vector<long> orders;
    // The largest pieces are cut next, at their oldest open choice, so that the pieces are cut
    // where the tree holds its work.
    std::vector<std::vector<SizedPiece>> made;
    std::vector<char> failed;
    auto cut_largest = [&](int stage_limit) {
        while (ok && cut_further(open, goal) &&
               (static_cast<int>(open.size()) < std::max(goal.wanted, stage_limit))) {
            // A cut adds one piece at most: a round does not go past the most pieces allowed.
            const int room = std::max(1, stage_limit - static_cast<int>(open.size()));
            const int size = std::min({threads, room, static_cast<int>(open.size())});
            const int quota = std::max(1, room / size);
            round.clear();
            sizes.clear();
            orders.clear();
            for (int k = 0; k < size; ++k) {
                std::pop_heap(open.begin(), open.end(), smaller);
                round.push_back(std::move(open.back().piece));
                sizes.push_back(open.back().log_size);
                open.pop_back();
                orders.push_back(order);
                order += 2L * quota;
            }
            // A thread cuts the larger half of its piece again while it is larger than every
            // piece no thread took: one piece that holds most of the work then takes as many
            // cuts in a round as it would one after another.
            const double next_largest = open.empty() ? -1e300 : open.front().log_size;
            long long calculations = 0;
            for (const Reporter& r : reporters) calculations += r.counts.calculations;
            if (calculations >= probe_budget) round_goal.probe_calculations = 0;
            made.assign(static_cast<size_t>(size), {});
            failed.assign(static_cast<size_t>(size), 0);
            run_on_threads(size, [&](int k) {
                const size_t i = static_cast<size_t>(k);
                Piece piece = std::move(round[i]);
                double log_size = sizes[i];
                for (int c = 0; c < quota; ++c) {
                    Cut cut = cut_piece(*records[i], piece, log_size, orders[i] + 2L * c,
                                        round_goal, reporters[i]);
                    int larger = -1;
                    if (!cut.failed && c + 1 < quota)
                        for (int h = 0; h < cut.count; ++h)
                            if (cut.halves[h].log_size > next_largest &&
                                (larger < 0 ||
                                 cut.halves[h].log_size > cut.halves[larger].log_size))
                                larger = h;
                    if (cut.failed) failed[i] = 1;
                    for (int h = 0; h < cut.count; ++h)
                        if (h != larger) made[i].push_back(std::move(cut.halves[h]));
                    if (larger < 0) break;
                    piece = std::move(cut.halves[larger].piece);
                    log_size = cut.halves[larger].log_size;
                }
            });
            for (size_t i = 0; i < made.size(); ++i) {
                if (failed[i]) ok = false;
                for (SizedPiece& p : made[i]) {
                    open.push_back(std::move(p));
                    std::push_heap(open.begin(), open.end(), smaller);
                }
            }
        }
    };
    // A piece may hold far more than its estimate says (its work behind a few long paths that
    // few descents take): between stages of cutting, the pieces are measured again with more
    // descents, so that such a piece comes up to be cut while there is room for its pieces.
    auto remeasure = [&] {
        std::vector<size_t> unchecked;
        for (size_t i = 0; i < open.size(); ++i)
            if (!open[i].remeasured) unchecked.push_back(i);
        run_on_threads(threads, [&](int k) {
            PieceRecord& r = *records[static_cast<size_t>(k)];
            for (size_t j = static_cast<size_t>(k); j < unchecked.size();
                 j += static_cast<size_t>(threads)) {
                SizedPiece& p = open[unchecked[j]];
                p.remeasured = true;
                // The larger of the two: an estimate is seldom too large by much.
                if (enter_piece(r, p.piece))
                    p.log_size = std::max(p.log_size,
                                          estimate_from_root(*r.search, p.order, CHECK_DESCENTS));
            }
        });
        std::make_heap(open.begin(), open.end(), smaller);
    };
    const int stages = goal.largest_share > 0 ? CHECK_STAGES : 1;
    for (int stage = 1; stage <= stages && ok; ++stage) {
        if (stage > 1) remeasure();
        cut_largest(stage == stages
                        ? limit
                        : goal.wanted + (limit - goal.wanted) * (stage - 1) / (stages - 1));
    }
    for (PieceRecord* r : records) undo_trail_to(*r->search, 0);
    for (const Reporter& r : reporters) {
        counts.objects += r.counts.objects;
        counts.calculations += r.counts.calculations;
    }
    // The largest first: a runner that starts them in the order of their names (GNU parallel
    // with a glob, a job array) then starts the long ones early, and the short ones fill in.
    std::sort(open.begin(), open.end(), [](const SizedPiece& a, const SizedPiece& b) {
        return a.log_size != b.log_size ? a.log_size > b.log_size : a.order < b.order;
    });
    for (SizedPiece& p : open) pieces.push_back(std::move(p.piece));
    return ok;
}
