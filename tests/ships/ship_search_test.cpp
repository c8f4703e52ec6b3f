// SPDX-License-Identifier: MIT
// Ships of any length: what the row-by-row search finds really moves as asked (stepped by the
// test stepper on an unbounded plane), the known ships are found, every ship within a length
// is the box search's, and a search that ends empty is confirmed by a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/report.h"
#include "engine/rule_text.h"
#include "engine/settings.h"
#include "files/committed_output.h"
#include "files/object_info.h"
#include "ships/ship_search.h"
#include "tests/support/engine_driver.h"
#include "tests/support/life.h"
#include "tests/support/pattern_cells.h"

namespace {

struct ShipRun {
    ShipOutcome outcome = SHIPS_RUNNING;
    ShipProgress progress;
    std::vector<FoundShip> ships;
};

bool keep_ship(void* context, const FoundShip& ship) {
    static_cast<ShipRun*>(context)->ships.push_back(ship);
    return true;
}

ShipQuestion question(const std::string& rule_text, int shift, int period, int width,
                      ShipSymmetry symmetry, bool glide = false) {
    ShipQuestion q;
    RuleRecord rule;
    std::string error, note;
    EXPECT_TRUE(parse_rule_text(rule_text, rule, error, note)) << error;
    std::copy(std::begin(rule.next), std::end(rule.next), q.rule.begin());
    q.shift = shift;
    q.period = period;
    q.width = width;
    q.symmetry = symmetry;
    q.glide = glide;
    return q;
}

// Every ship of a question up to a length (0: any).
ShipQuestion every_ship(ShipQuestion q, int max_length) {
    q.every_ship = true;
    q.max_length = max_length;
    return q;
}

// The fixtures several tests share: every c/2 ship 8 wide of a Hensel rule, and the xWSS (every
// glide-reflective c/2 ship 11 wide of at most 12 rows).
ShipQuestion every_hensel_c2(int max_length) {
    return every_ship(question("B2e3/S23", 1, 2, 8, SHIP_ASYMMETRIC), max_length);
}
ShipQuestion every_xwss() {
    return every_ship(question("B3/S23", 1, 2, 11, SHIP_ASYMMETRIC, true), 12);
}

// A file of this test process's own in the temporary folder (test runs of other builds may be
// going on at the same time).
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
}

// Runs the search to its end in small steps, as the tool does between its checks.
ShipRun run_ships(const ShipQuestion& q, long long budget = 1000, int threads = 1) {
    EXPECT_EQ(ship_question_refusal(q), "");
    ShipRun run;
    ShipSearch* search = create_ship_search(q, ShipObserver{&run, keep_ship});
    set_ship_threads(*search, threads);
    while ((run.outcome = run_ship_search(*search, budget)) == SHIPS_RUNNING) {
    }
    run.progress = ship_progress(*search);
    destroy_ship_search(search);
    return run;
}

Pattern pattern_of(const CellSet& cells) {
    int top = INT32_MAX, left = INT32_MAX, bottom = INT32_MIN, right = INT32_MIN;
    for (auto [r, c] : cells) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
    }
    Pattern p = make_pattern(right - left + 1, bottom - top + 1);
    for (auto [r, c] : cells) set_pattern_cell(p, c - left, r - top, PAT_ON);
    return p;
}

CellSet mirrored(const CellSet& cells, int width) {
    CellSet out;
    for (auto [r, c] : cells) out.insert({r, width - 1 - c});
    return out;
}

// What is wrong with a ship of the question, "" when nothing: each phase is the stepped one,
// every cell lies within the width, and after the period it is itself (glide: its mirror image)
// moved up by the shift.
std::string ship_fault(const FoundShip& ship, const ShipQuestion& q, const LifeRule& rule) {
    if (int(ship.phases.size()) != q.period) return "not one phase per generation";
    CellSet gen0 = cells_of(ship.phases[0]);
    if (gen0.empty()) return "empty";
    CellSet g = gen0;
    for (int t = 0; t < q.period; ++t) {
        if (g != cells_of(ship.phases[size_t(t)]))
            return "phase " + std::to_string(t) + " is not the stepped one";
        for (auto [r, c] : g)
            if (c < 0 || c >= q.width)
                return "a cell outside the width in phase " + std::to_string(t);
        g = step_life(g, rule);
    }
    CellSet expected = shifted(q.glide ? mirrored(gen0, q.width) : gen0, -q.shift, 0);
    if (g != expected)
        return "not itself, moved up " + std::to_string(q.shift) + ", after the period";
    return "";
}

std::string apgcode_of_cells(const CellSet& gen0, const NeighbourhoodMap& map, int period) {
    RuleMap rule{};
    std::copy(map.begin(), map.end(), rule.begin());
    ObjectInfo info;
    std::string error;
    ObjectHints hints;
    hints.period = period;
    EXPECT_TRUE(classify_object(pattern_of(gen0), rule, hints, info, error)) << error;
    return info.apgcode;
}

std::set<std::string> apgcodes(const ShipRun& run, const std::string& rule_text, int period) {
    std::set<std::string> codes;
    LifeRule rule = life_rule(rule_text);
    EXPECT_TRUE(read_life_rule(rule_text, rule));
    for (const FoundShip& ship : run.ships)
        codes.insert(apgcode_of_cells(cells_of(ship.phases[0]), neighbourhood_map(rule), period));
    return codes;
}

struct KnownShipCase {
    const char* name;
    const char* rule;
    int shift, period, width;
    ShipSymmetry symmetry;
    bool glide;
    bool every;
    std::set<std::string> expected; // apgcodes: every ship, or the first
};

TEST(ShipSearch, FindsTheKnownShipsAndEachOneMoves) {
    const KnownShipCase cases[] = {
        {"the three xWSS, and no other glide-reflective c/2 ship 7 wide",
         "B3/S23",
         1,
         2,
         7,
         SHIP_ASYMMETRIC,
         true,
         true,
         {"xq4_6frc", "xq4_27dee6", "xq4_27deee6"}},
        {"the first c/3 ship with even symmetry, 12 wide (as the box search finds it)",
         "B3/S23",
         1,
         3,
         12,
         SHIP_EVEN,
         false,
         false,
         {"xq3_3u0228mc53bgzof0882d6koq1"}},
        {"the smallest ship of a Hensel rule",
         "B2e3/S23",
         1,
         2,
         6,
         SHIP_ASYMMETRIC,
         false,
         false,
         {"xq2_57"}},
    };
    for (const KnownShipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShipQuestion q = question(c.rule, c.shift, c.period, c.width, c.symmetry, c.glide);
        q.every_ship = c.every;
        ShipRun run = run_ships(q);
        EXPECT_EQ(run.outcome, c.every ? SHIPS_EXHAUSTED : SHIPS_STOPPED);
        LifeRule rule;
        ASSERT_TRUE(read_life_rule(c.rule, rule));
        for (const FoundShip& ship : run.ships)
            EXPECT_EQ(ship_fault(ship, q, rule), "") << picture_of(cells_of(ship.phases[0]));
        EXPECT_EQ(apgcodes(run, c.rule, c.period * (c.glide ? 2 : 1)), c.expected);
    }
}

TEST(ShipSearch, FirstShipOfAWiderSearchMoves) {
    // c/4 with odd symmetry, 13 wide: the first ship is far down the queue.
    ShipQuestion q = question("B3/S23", 1, 4, 13, SHIP_ODD);
    ShipRun run = run_ships(q, 100000);
    ASSERT_EQ(run.ships.size(), 1u);
    EXPECT_EQ(ship_fault(run.ships[0], q, conway_rule()), "");
    for (const Pattern& phase : run.ships[0].phases)
        EXPECT_EQ(cells_of(phase), mirrored(cells_of(phase), q.width)) << "not odd-symmetric";
}

// The keys of a box object's rows in the ship search's sequence (generation t, row r: p*r + k*t)
// leave 2p empty keys in a row between two of its parts: the box holds two ships that never
// touch, which the ship search finds one at a time.
bool separable(const std::vector<CellSet>& phases, int shift) {
    const int p = int(phases.size());
    std::set<int> keys;
    for (int t = 0; t < p; ++t)
        for (auto [r, c] : phases[size_t(t)]) keys.insert(p * r + shift * t);
    for (auto it = keys.begin(); std::next(it) != keys.end(); ++it)
        if (*std::next(it) - *it > 2 * p) return true;
    return false;
}

int longest_phase(const std::vector<CellSet>& phases) {
    int longest = 0;
    for (const CellSet& phase : phases) {
        int top = INT32_MAX, bottom = INT32_MIN;
        for (auto [r, c] : phase) {
            top = std::min(top, r);
            bottom = std::max(bottom, r);
        }
        longest = std::max(longest, bottom - top + 1);
    }
    return longest;
}

struct AgreementCase {
    const char* rule;
    int shift, period, width;
    ShipSymmetry symmetry;
    int max_length;
    bool glide = false; // the box: its last generation mirrored left to right onto the first
};

TEST(ShipSearch, EveryShipWithinALengthIsTheBoxSearchs) {
    const AgreementCase cases[] = {
        {"B2e3/S23", 1, 2, 6, SHIP_ASYMMETRIC, 8},     {"B2e3/S23", 1, 2, 7, SHIP_ODD, 8},
        {"B2e3/S23", 1, 2, 8, SHIP_EVEN, 8},           {"B2e3/S23", 1, 2, 7, SHIP_GUTTER, 8},
        {"B34/S34", 1, 3, 6, SHIP_ASYMMETRIC, 8},      {"B3/S23", 1, 3, 12, SHIP_EVEN, 13},
        {"B3/S23", 1, 2, 9, SHIP_ASYMMETRIC, 9, true},
    };
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.shift) + "c/" +
                     std::to_string(c.period) + " width " + std::to_string(c.width) + " " +
                     ship_symmetry_name(c.symmetry) + (c.glide ? " glide" : ""));
        ShipQuestion q = question(c.rule, c.shift, c.period, c.width, c.symmetry, c.glide);
        q.every_ship = true;
        q.max_length = c.max_length;
        ShipRun run = run_ships(q);
        ASSERT_EQ(run.outcome, SHIPS_EXHAUSTED);
        LifeRule rule;
        ASSERT_TRUE(read_life_rule(c.rule, rule));
        for (const FoundShip& ship : run.ships) EXPECT_EQ(ship_fault(ship, q, rule), "");
        const int period = c.period * (c.glide ? 2 : 1);
        const std::set<std::string> found = apgcodes(run, c.rule, period);

        // The box: the width, and room for the longest phase and the move within a period.
        reset_engine_for_test();
        set_box_settings(c.max_length + c.shift, c.width, c.period,
                         move(0, -c.shift, 0, c.glide ? 1 : 0),
                         c.symmetry == SHIP_ASYMMETRIC ? SYM_NONE : SYM_MIRROR_X);
        settings.rule_string = c.rule;
        if (c.symmetry == SHIP_GUTTER)
            for (int r = 1; r <= c.max_length + c.shift; ++r)
                for (int g = 0; g < c.period; ++g) view_grid[g][c.width / 2][r - 1] = GRID_OFF;
        SearchRun box = run_engine_search(120);
        ASSERT_TRUE(box.prepared && box.finished);
        std::set<std::string> boxed;
        for (const FoundObject& o : box.objects)
            if (!separable(o.phases, c.shift) && longest_phase(o.phases) <= c.max_length)
                boxed.insert(apgcode_of_cells(o.phases[0], neighbourhood_map(rule), period));
        EXPECT_EQ(found, boxed);
        EXPECT_FALSE(found.empty());
    }
}

TEST(ShipSearch, NoShipAtAnyLengthIsConfirmedByABox) {
    ShipQuestion q = question("B3/S23", 1, 3, 8, SHIP_ASYMMETRIC);
    ShipRun run = run_ships(q);
    EXPECT_EQ(run.outcome, SHIPS_EXHAUSTED);
    EXPECT_TRUE(run.ships.empty());
    EXPECT_FALSE(run.progress.length_limited);

    reset_engine_for_test();
    set_box_settings(20, 8, 3, move(0, -1), SYM_NONE);
    SearchRun box = run_engine_search(120);
    ASSERT_TRUE(box.prepared && box.finished);
    for (const FoundObject& o : box.objects)
        EXPECT_TRUE(separable(o.phases, 1)) << picture_of(o.phases[0]);
}

TEST(ShipSearch, DeepeningToFitTheMemoryLosesNothing) {
    const ShipQuestion every_c2 = every_hensel_c2(9), xwss = every_xwss();
    const ShipQuestion cases[] = {
        question("B3/S23", 1, 4, 13, SHIP_ODD),       // the first c/4 ship
        question("B3/S23", 1, 3, 8, SHIP_ASYMMETRIC), // none at any length
        every_c2,
        xwss,
    };
    for (const ShipQuestion& q : cases) {
        SCOPED_TRACE(std::to_string(q.shift) + "c/" + std::to_string(q.period) + " width " +
                     std::to_string(q.width));
        ShipRun unbounded = run_ships(q);
        // Half the memory the search took: it has to deepen to get through.
        ShipQuestion bounded = q;
        bounded.memory_limit = unbounded.progress.peak_memory / 2;
        ShipRun deepened = run_ships(bounded);
        EXPECT_GT(deepened.progress.deepenings, 0);
        EXPECT_EQ(deepened.outcome, unbounded.outcome);
        const std::string text = canonical_text(rule_from_map(q.rule.data()));
        LifeRule rule;
        ASSERT_TRUE(read_life_rule(text, rule));
        for (const FoundShip& ship : deepened.ships) EXPECT_EQ(ship_fault(ship, q, rule), "");
        const int period = q.period * (q.glide ? 2 : 1);
        EXPECT_EQ(apgcodes(deepened, text, period), apgcodes(unbounded, text, period));
        EXPECT_EQ(deepened.ships.size(), unbounded.ships.size());
    }
}

TEST(ShipSearch, AnyNumberOfThreadsSearchesTheSame) {
    const ShipQuestion every_c2 = every_hensel_c2(10);
    ShipQuestion deepening = question("B3/S23", 1, 3, 8, SHIP_ASYMMETRIC);
    deepening.memory_limit = 256 << 10;
    for (const ShipQuestion& q : {question("B3/S23", 1, 4, 13, SHIP_ODD), every_c2, deepening}) {
        SCOPED_TRACE(std::to_string(q.shift) + "c/" + std::to_string(q.period) + " width " +
                     std::to_string(q.width));
        const ShipRun one = run_ships(q, 100000, 1);
        const std::string text = canonical_text(rule_from_map(q.rule.data()));
        for (int threads : {2, 8}) {
            const ShipRun many = run_ships(q, 100000, threads);
            EXPECT_EQ(many.outcome, one.outcome);
            EXPECT_EQ(apgcodes(many, text, q.period), apgcodes(one, text, q.period));
            EXPECT_EQ(many.ships.size(), one.ships.size());
            if (q.memory_limit == 0) {
                EXPECT_EQ(many.progress.extended, one.progress.extended);
            }
        }
    }
}

TEST(ShipSearch, SavedAndLoadedGoesOnExactly) {
    const ShipQuestion every_c2 = every_hensel_c2(10), xwss = every_xwss();
    // A given front is part of the state: continued, the search still extends only it.
    ShipQuestion xwss_front = xwss;
    xwss_front.front = {row_from_cells({0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}),
                        row_from_cells({0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0})};
    const std::string path = temp_path("ships-state.qrs");
    for (const ShipQuestion& q : {every_c2, xwss, xwss_front}) {
        SCOPED_TRACE(std::to_string(q.shift) + "c/" + std::to_string(q.period));
        ShipRun whole = run_ships(q);
        // The same search saved and loaded again after every few steps, each time into a new
        // record, and once after the ships are all told (the search had ended).
        ShipRun pieces;
        const std::string text = canonical_text(rule_from_map(q.rule.data()));
        ShipSearch* search = create_ship_search(q, ShipObserver{&pieces, keep_ship});
        int saves = 0;
        // A quarter of the whole search a step, so that it is saved a few times whatever its size.
        const long long budget = whole.progress.extended / 4 + 1;
        while ((pieces.outcome = run_ship_search(*search, budget)) == SHIPS_RUNNING || saves == 0) {
            std::string error, rule_text;
            ASSERT_TRUE(save_ship_search(*search, text, path, error)) << error;
            destroy_ship_search(search);
            search = load_ship_search(path, ShipObserver{&pieces, keep_ship}, rule_text, error);
            ASSERT_NE(search, nullptr) << error;
            EXPECT_EQ(rule_text, text);
            ++saves;
        }
        pieces.progress = ship_progress(*search);
        destroy_ship_search(search);
        EXPECT_GT(saves, 1);
        EXPECT_EQ(pieces.outcome, whole.outcome);
        EXPECT_EQ(pieces.ships.size(), whole.ships.size());
        const int period = q.period * (q.glide ? 2 : 1);
        EXPECT_EQ(apgcodes(pieces, text, period), apgcodes(whole, text, period));
        EXPECT_EQ(pieces.progress.extended, whole.progress.extended);
    }
    std::remove(path.c_str());
}

// A search split into pieces part way: the pieces together find exactly the whole search's
// ships (each ship at least once, nothing else), and where the whole search proves there is no
// ship, every piece ends empty.
TEST(ShipSearch, PiecesTogetherFindTheWholeSearchsShips) {
    const ShipQuestion every_c4 = every_ship(question("B3/S23", 1, 4, 13, SHIP_ODD), 0);
    const ShipQuestion xwss = every_xwss();
    const ShipQuestion cases[] = {
        every_c4, xwss, question("B3/S23", 1, 3, 8, SHIP_ASYMMETRIC), // none at any length
    };
    for (const ShipQuestion& q : cases) {
        SCOPED_TRACE(std::to_string(q.shift) + "c/" + std::to_string(q.period) + " width " +
                     std::to_string(q.width));
        const std::string text = canonical_text(rule_from_map(q.rule.data()));
        const int period = q.period * (q.glide ? 2 : 1);
        ShipRun whole = run_ships(q);
        ShipRun split;
        ShipSearch* search = create_ship_search(q, ShipObserver{&split, keep_ship});
        while (ship_progress(*search).queued < 40 &&
               (split.outcome = run_ship_search(*search, 50)) == SHIPS_RUNNING) {
        }
        ASSERT_EQ(split.outcome, SHIPS_RUNNING) << "the search ended before it could be split";
        std::vector<std::string> paths;
        for (int i = 0; i < 5; ++i)
            paths.push_back(temp_path("ship-piece-" + std::to_string(i) + ".qrs"));
        std::string error;
        ASSERT_TRUE(save_ship_pieces(*search, text, paths, error)) << error;
        destroy_ship_search(search);
        std::set<std::string> found = apgcodes(split, text, period);
        for (size_t i = 0; i < paths.size(); ++i) {
            ShipRun piece;
            std::string rule_text;
            ShipSearch* loaded =
                load_ship_search(paths[i], ShipObserver{&piece, keep_ship}, rule_text, error);
            ASSERT_NE(loaded, nullptr) << error;
            EXPECT_EQ(ship_progress(*loaded).piece, int(i));
            EXPECT_EQ(ship_progress(*loaded).pieces, 5);
            while ((piece.outcome = run_ship_search(*loaded, 1000)) == SHIPS_RUNNING) {
            }
            destroy_ship_search(loaded);
            EXPECT_EQ(piece.outcome, SHIPS_EXHAUSTED);
            for (const std::string& code : apgcodes(piece, text, period)) found.insert(code);
            std::remove(paths[i].c_str());
        }
        EXPECT_EQ(found, apgcodes(whole, text, period));
    }
}

TEST(ShipSearch, ADamagedStateIsRefused) {
    ShipQuestion q = question("B3/S23", 1, 4, 13, SHIP_ODD);
    ShipSearch* search = create_ship_search(q, ShipObserver{});
    while (run_ship_search(*search, 1000) == SHIPS_RUNNING && ship_progress(*search).nodes < 2000) {
    }
    const std::string path = temp_path("ships-damaged.qrs");
    std::string error, rule_text;
    ASSERT_TRUE(save_ship_search(*search, "B3/S23", path, error)) << error;
    destroy_ship_search(search);
    std::string bytes;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        int c;
        while ((c = std::fgetc(in)) != EOF) bytes += char(c);
        std::fclose(in);
    }
    auto load = [&](const std::string& content) {
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        std::string why, rule;
        ShipSearch* loaded = load_ship_search(path, ShipObserver{}, rule, why);
        if (loaded) destroy_ship_search(loaded);
        return loaded == nullptr ? why : std::string();
    };
    EXPECT_EQ(load(bytes), "");
    // A changed byte anywhere, a file cut short, bytes added: refused, saying why.
    for (size_t at :
         {size_t(0), size_t(40), bytes.size() / 2, bytes.size() - 5, bytes.size() - 1}) {
        std::string damaged = bytes;
        damaged[at] ^= 0x10;
        EXPECT_NE(load(damaged), "") << "byte " << at;
    }
    EXPECT_NE(load(bytes.substr(0, bytes.size() / 3)).find("checksum"), std::string::npos);
    EXPECT_NE(load(bytes + "x"), "");
    EXPECT_NE(load("not a state\n").find("not a ship search state"), std::string::npos);
    std::remove(path.c_str());
}

// A save of a run that commits its output records it after the question line (version 3), and
// the state loads as it did; a save that commits nothing is version 2, byte for byte as before.
TEST(ShipSearch, ASaveRecordsTheOutputItCommits) {
    ShipQuestion q = question("B3/S23", 1, 4, 13, SHIP_ODD);
    ShipSearch* search = create_ship_search(q, ShipObserver{});
    while (run_ship_search(*search, 1000) == SHIPS_RUNNING && ship_progress(*search).nodes < 2000) {
    }
    const std::string path = temp_path("ships-committed.qrs");
    const std::string output = temp_path("ships-committed.rle");
    auto file_bytes = [](const std::string& name) {
        std::string bytes;
        if (FILE* in = std::fopen(name.c_str(), "rb")) {
            for (int c; (c = std::fgetc(in)) != EOF;) bytes += char(c);
            std::fclose(in);
        }
        return bytes;
    };
    std::string error, rule_text;
    ASSERT_TRUE(save_ship_search(*search, "B3/S23", path, error)) << error;
    const std::string plain = file_bytes(path);
    EXPECT_EQ(plain.rfind("Quorvex ship search state 2\n", 0), 0u);
    std::vector<OutputRecord> records;
    EXPECT_TRUE(read_ship_state_records(path, records));
    EXPECT_TRUE(records.empty());

    FILE* out = std::fopen(output.c_str(), "wb");
    std::fputs("twelve bytes", out);
    std::fclose(out);
    const uint32_t crc = crc_extend(crc_extend(0, nullptr, 0), "twelve bytes", 12);
    track_output(path, {output, 12, crc});
    ASSERT_TRUE(save_ship_search(*search, "B3/S23", path, error)) << error;
    stop_tracking_outputs();
    destroy_ship_search(search);
    const std::string committed = file_bytes(path);
    EXPECT_EQ(committed.rfind("Quorvex ship search state 3\n", 0), 0u);
    ASSERT_TRUE(read_ship_state_records(path, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, output);
    EXPECT_EQ(records[0].bytes, 12);
    EXPECT_EQ(records[0].crc, crc);

    // Loaded and saved again without committing: the search is the one saved before.
    search = load_ship_search(path, ShipObserver{}, rule_text, error);
    ASSERT_NE(search, nullptr) << error;
    ASSERT_TRUE(save_ship_search(*search, "B3/S23", path + ".again", error)) << error;
    destroy_ship_search(search);
    EXPECT_EQ(file_bytes(path + ".again"), plain);
    std::remove(path.c_str());
    std::remove((path + ".again").c_str());
    std::remove(output.c_str());
}

TEST(ShipSearch, AGivenFrontIsExtended) {
    // The xWSS begin with the same two rows; with them given, the search finds the three, each
    // beginning so, and with a front no ship has, none.
    ShipQuestion q = question("B3/S23", 1, 2, 7, SHIP_ASYMMETRIC, true);
    q.every_ship = true;
    q.front = {row_from_cells({0, 0, 0, 1, 0, 0, 0}), row_from_cells({0, 0, 1, 1, 1, 0, 0})};
    ShipRun run = run_ships(q);
    EXPECT_EQ(run.outcome, SHIPS_EXHAUSTED);
    EXPECT_EQ(apgcodes(run, "B3/S23", 4),
              (std::set<std::string>{"xq4_6frc", "xq4_27dee6", "xq4_27deee6"}));
    for (const FoundShip& ship : run.ships) {
        EXPECT_EQ(ship_fault(ship, q, conway_rule()), "");
        const CellSet gen0 = cells_of(ship.phases[0]);
        const int top = gen0.begin()->first;
        EXPECT_EQ(shifted(cells_from_picture({"...*", "..***"}, 0, 0), top, 0),
                  CellSet(gen0.begin(), gen0.lower_bound({top + 2, INT32_MIN})));
    }
    q.front = {row_from_cells({1, 1, 1, 1, 1, 1, 1})};
    EXPECT_TRUE(run_ships(q).ships.empty());
    q.front = {0};
    EXPECT_NE(ship_question_refusal(q).find("front"), std::string::npos);
}

// From the back: each ship of a forward search is found again by searches that start from the
// last two rows of one of its phases (the phase the search from the back counts as generation 0
// is the one whose back comes first in its order, not always the forward search's), and every
// ship those searches find moves as asked and ends with the rows given.
TEST(ShipSearch, AGivenBackIsExtended) {
    const ShipQuestion every_c3 = every_ship(question("B3/S23", 1, 3, 12, SHIP_EVEN), 14);
    const ShipQuestion every_c2 = every_hensel_c2(9);
    for (const ShipQuestion& q : {every_c3, every_c2}) {
        SCOPED_TRACE(std::to_string(q.shift) + "c/" + std::to_string(q.period) + " width " +
                     std::to_string(q.width));
        const std::string text = canonical_text(rule_from_map(q.rule.data()));
        LifeRule rule;
        ASSERT_TRUE(read_life_rule(text, rule));
        ShipRun forward = run_ships(q);
        ASSERT_FALSE(forward.ships.empty());
        for (size_t n = 0; n < forward.ships.size() && n < 3; ++n) {
            const ShipRun one{SHIPS_EXHAUSTED, {}, {forward.ships[n]}};
            const std::string wanted = *apgcodes(one, text, q.period).begin();
            std::set<std::string> found;
            for (const Pattern& phase : forward.ships[n].phases) {
                ShipQuestion from_back = q;
                from_back.max_length = forward.ships[n].length;
                for (int y = phase.height - 2; y < phase.height; ++y) {
                    std::vector<int> cells(size_t(q.width), 0);
                    for (int x = 0; x < phase.width; ++x)
                        cells[size_t(x)] = pattern_cell(phase, x, y) == PAT_ON;
                    from_back.back.push_back(row_from_cells(cells));
                }
                ASSERT_EQ(ship_question_refusal(from_back), "");
                ShipRun run = run_ships(from_back);
                EXPECT_EQ(run.outcome, SHIPS_EXHAUSTED);
                for (const std::string& code : apgcodes(run, text, q.period)) found.insert(code);
                for (const FoundShip& ship : run.ships) {
                    EXPECT_EQ(ship_fault(ship, q, rule), "");
                    const Pattern& last = ship.phases[0];
                    for (int y = 0; y < 2; ++y)
                        for (int x = 0; x < last.width; ++x)
                            EXPECT_EQ(pattern_cell(last, x, last.height - 2 + y) == PAT_ON,
                                      (from_back.back[size_t(y)] >> (x + 2) & 1) == 1);
                }
            }
            EXPECT_EQ(found.count(wanted), 1u) << wanted;
        }
    }
    ShipQuestion both = question("B3/S23", 1, 2, 7, SHIP_ASYMMETRIC);
    both.front = {row_from_cells({0, 0, 0, 1, 0, 0, 0})};
    both.back = both.front;
    EXPECT_NE(ship_question_refusal(both).find("both"), std::string::npos);
    both.front.clear();
    both.back = {row_from_cells({0, 0, 0, 1, 0, 0, 0}), 0};
    EXPECT_NE(ship_question_refusal(both).find("last row is empty"), std::string::npos);
}

TEST(ShipSearch, RefusesWhatItCannotSearch) {
    struct Refused {
        const char* rule;
        int shift, period, width;
        ShipSymmetry symmetry;
        bool glide;
        const char* says;
    };
    const Refused cases[] = {
        {"B3/S23", 2, 2, 7, SHIP_ODD, false, "below c"},
        {"B3/S23", 0, 2, 7, SHIP_ODD, false, "below c"},
        {"B3/S23", 2, 4, 7, SHIP_ODD, false, "share a factor"},
        {"B3/S23", 1, 1, 7, SHIP_ODD, false, "period"},
        {"B3/S23", 1, 4, 0, SHIP_ASYMMETRIC, false, "width"},
        {"B3/S23", 1, 4, 61, SHIP_ASYMMETRIC, false, "width"},
        {"B3/S23", 1, 4, 8, SHIP_ODD, false, "odd width"},
        {"B3/S23", 1, 4, 7, SHIP_EVEN, false, "even width"},
        {"B3/S23", 1, 4, 1, SHIP_GUTTER, false, "at least 3"},
        {"B2/S", 1, 2, 7, SHIP_ODD, true, "no mirror symmetry"},
    };
    for (const Refused& c : cases) {
        ShipQuestion q = question(c.rule, c.shift, c.period, c.width, c.symmetry, c.glide);
        EXPECT_NE(ship_question_refusal(q).find(c.says), std::string::npos)
            << c.shift << "c/" << c.period << " width " << c.width << ": "
            << ship_question_refusal(q);
    }
    // A birth from nothing, and a rule without the mirror the symmetry needs (a MAP rule whose
    // block with only its north-west cell ON gives birth, but not the north-east one).
    ShipQuestion b0 = question("B3/S23", 1, 2, 7, SHIP_ODD);
    b0.rule[0] = 1;
    EXPECT_NE(ship_question_refusal(b0).find("B0"), std::string::npos);
    ShipQuestion lopsided = question("B3/S23", 1, 2, 7, SHIP_ODD);
    lopsided.rule[1 << 8] = 1;
    EXPECT_NE(ship_question_refusal(lopsided).find("mirror"), std::string::npos);
    lopsided.symmetry = SHIP_ASYMMETRIC;
    EXPECT_EQ(ship_question_refusal(lopsided), "");
}

} // namespace
