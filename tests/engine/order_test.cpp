// SPDX-License-Identifier: MIT
// The search order and the choosers: the order the sort keys promise, the empty list, the
// fact that no option of the order changes which objects a search finds, and the order that
// follows the motion (the same objects and the same effort whichever way a ship is drawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/trail.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"

namespace {

// A prepared search of the given size with the settings made so far.
void prepare(int rows, int cols, int gens) {
    ASSERT_TRUE(prepare_box_search(rows, cols, gens));
}

// A snapshot without the cursor, which a chooser may walk over set cells.
EngineSnapshot without_position(EngineSnapshot snap) {
    snap.position = nullptr;
    return snap;
}

std::vector<Cell*> search_list() {
    std::vector<Cell*> list;
    for (Cell* c = active_search().search_position; c && list.size() < 100000; c = c->search_next) {
        list.push_back(c);
    }
    return list;
}

TEST(SearchOrder, DefaultsGoColumnByColumnOuterRowsFirstLowerGenerationFirst) {
    reset_engine_for_test();
    prepare(6, 4, 3);
    std::vector<Cell*> list = search_list();
    // Every unknown leader is listed once.
    size_t unknown = 0;
    for (int g = 0; g < 3; ++g) {
        for (int c = 1; c <= 4; ++c) {
            for (int r = 1; r <= 6; ++r) {
                const Cell* cell = find_cell(active_search(), r, c, g);
                unknown += cell->leader && cell->state == UNK && !cell->excluded;
            }
        }
    }
    EXPECT_EQ(list.size(), unknown);
    for (size_t i = 1; i < list.size(); ++i) {
        const Cell* a = list[i - 1];
        const Cell* b = list[i];
        ASSERT_LE(a->col, b->col) << i;
        if (a->col == b->col) {
            int da = std::abs(a->row - 3), db = std::abs(b->row - 3); // middle row (6 + 1) / 2
            ASSERT_GE(da, db) << "rows " << a->row << ", " << b->row;
            if (a->row == b->row) {
                ASSERT_LT(a->gen, b->gen);
            }
        }
    }
}

TEST(SearchOrder, ParentsOnlyTakesTheLastGenerationFirst) {
    reset_engine_for_test();
    settings.parents_only = 1;
    prepare(4, 3, 3);
    std::vector<Cell*> list = search_list();
    ASSERT_FALSE(list.empty());
    for (size_t i = 1; i < list.size(); ++i) {
        const Cell* a = list[i - 1];
        const Cell* b = list[i];
        if (a->row == b->row && a->col == b->col) {
            EXPECT_GT(a->gen, b->gen) << a->row << "," << a->col;
        }
    }
}

TEST(SearchOrder, AnEmptyListGivesNoCellToEveryChooser) {
    reset_engine_for_test();
    mark_grid({"....", "....", "...."});
    prepare(3, 4, 1);
    EXPECT_EQ(active_search().search_position, nullptr);
    for (CellChooser chooser :
         {choose_first_unknown, choose_near_previous, choose_greatest_impact}) {
        const CellPick pick = chooser(active_search(), TrialUse::may_keep);
        EXPECT_EQ(pick.cell, nullptr);
        EXPECT_FALSE(pick.first_set);
    }
}

TEST(SearchOrder, ImpactWindowZeroTakesTheFirstUnknownCell) {
    reset_engine_for_test();
    settings.impact_window = 0;
    prepare(5, 5, 2);
    Cell* first = active_search().search_position;
    ASSERT_NE(first, nullptr);
    const CellPick pick = choose_greatest_impact(active_search(), TrialUse::may_keep);
    EXPECT_EQ(pick.cell, first);
    // Nothing was tried: no preference, nothing learned, nothing left set.
    EXPECT_EQ(pick.first, first_state(active_search(), first));
    EXPECT_FALSE(pick.trialled);
    EXPECT_FALSE(pick.first_set);
    EXPECT_EQ(first->state, UNK);
}

TEST(SearchOrder, ImpactTrialsLeaveTheCellsAsTheyWere) {
    reset_engine_for_test();
    settings.symmetry = SYM_MIRROR_Y;
    settings.max_on_per_col = 2;
    prepare(6, 6, 2);
    ASSERT_TRUE(try_state(active_search(), ON, active_search().search_position, 1));
    EngineSnapshot before = snapshot_engine();
    int measured = 0;
    for (Cell* c = active_search().search_position; c; c = c->search_next) {
        if (c->state != UNK) continue;
        measure_impact(active_search(), c);
        ++measured;
        ASSERT_EQ(snapshot_difference(before, snapshot_engine()), "") << measured;
    }
    EXPECT_GT(measured, 0);
    EXPECT_NE(choose_greatest_impact(active_search(), TrialUse::undo).cell, nullptr);
    EXPECT_EQ(snapshot_difference(without_position(before), without_position(snapshot_engine())),
              "");
}

// Whether a value of an unknown cell survives propagation; the record is left as it was.
bool value_consistent(Search& s, Cell* cell, uint8_t value) {
    const int top = s.setting_top;
    const bool ok = set_cell(s, cell, value, true) && propagate(s);
    if (s.setting_top != top) back_up_to(s, top);
    return ok;
}

// What the impact chooser's pick claims holds in the record it was made in, along random
// descents: a refuted value is contradictory and a value it tried and did not refute is not; a
// first value left set is the cell's state, as a free choice, and backing it up leaves the record
// as the chooser found it; without leave to keep a trial, the record is untouched (but for the
// cursor).
TEST(SearchOrder, TheImpactPickTellsTheTruthAboutItsCell) {
    struct PickCase {
        const char* name;
        int rows, cols, gens, dx, dy, symmetry, prefer_on, threshold;
    };
    const PickCase cases[] = {
        {"glider box", 5, 5, 4, 1, 1, SYM_NONE, 1, 0},
        {"c/2 box", 6, 8, 4, 2, 0, SYM_NONE, 1, 0},
        {"c/3 mirror, OFF preferred", 9, 8, 3, 0, -1, SYM_MIRROR_X, 0, 0},
        {"p3 box, threshold", 6, 6, 3, 0, 0, SYM_NONE, 1, 12},
    };
    std::mt19937 rng(25);
    int refuted = 0;
    for (const PickCase& pc : cases) {
        reset_engine_for_test();
        settings.impact_prefer_on = pc.prefer_on;
        settings.impact_threshold = pc.threshold;
        set_box_settings(pc.rows, pc.cols, pc.gens, {0, 0, pc.dx, pc.dy}, pc.symmetry);
        ASSERT_TRUE(prepare_engine_search()) << pc.name;
        Search& s = active_search();
        int kept = 0, picks = 0;
        for (int step = 0; step < 400; ++step) {
            const TrialUse use = rng() % 2 ? TrialUse::may_keep : TrialUse::undo;
            const EngineSnapshot before = snapshot_engine();
            const CellPick pick = s.choose_next_cell(s, use);
            if (pick.cell == nullptr) {
                if (back_up(s) == nullptr) break;
                continue;
            }
            ++picks;
            ASSERT_TRUE(pick.first == ON || pick.first == OFF) << pc.name << ", step " << step;
            if (pick.first_set) {
                ++kept;
                ASSERT_EQ(use, TrialUse::may_keep) << pc.name << ", step " << step;
                ASSERT_EQ(pick.cell->state, pick.first) << pc.name << ", step " << step;
                int choice = s.setting_top - 1;
                while (choice >= 0 && !s.setting_stack[choice]->chosen) --choice;
                ASSERT_GE(choice, 0) << pc.name << ", step " << step;
                ASSERT_EQ(s.setting_stack[choice], pick.cell) << pc.name << ", step " << step;
                ASSERT_TRUE(pick.cell->chosen) << pc.name << ", step " << step;
                back_up(s);
            }
            ASSERT_EQ(
                snapshot_difference(without_position(before), without_position(snapshot_engine())),
                "")
                << pc.name << ", step " << step;
            ASSERT_TRUE(pick.trialled) << pc.name << ", step " << step;
            refuted += pick.refuted != 0;
            for (uint8_t value : {ON, OFF}) {
                // A refuted ON ends the trials before OFF: OFF is then untold.
                if (value != pick.refuted && pick.refuted == ON) continue;
                EXPECT_EQ(value_consistent(s, pick.cell, value), value != pick.refuted)
                    << pc.name << ", step " << step << ", value " << int(value);
            }
            if (!try_state(s, pick.first, pick.cell, true)) break;
            // Now and then a step back, so that the descents try both values of some choices.
            if (rng() % 6 == 0 && shallowest_choice(s, 0) >= 0) back_up(s);
        }
        EXPECT_GT(picks, 20) << pc.name;
        if (pc.prefer_on)
            EXPECT_GT(kept, 0) << pc.name;
        else
            EXPECT_EQ(kept, 0) << pc.name;
    }
    EXPECT_GT(refuted, 0);
}

TEST(SearchOrder, FirstStateFollowsTheAdjacentGenerationsWhenAsked) {
    reset_engine_for_test();
    settings.try_impact_first = 0;
    settings.try_on_if_adjacent_on = 1;
    prepare(5, 5, 3);
    Cell* c = find_cell(active_search(), 3, 3, 1);
    ASSERT_EQ(c->state, UNK);
    EXPECT_EQ(first_state(active_search(), c), OFF);
    ASSERT_TRUE(set_cell(active_search(), find_cell(active_search(), 3, 3, 0), ON, 1));
    EXPECT_EQ(first_state(active_search(), c), ON);
    active_search().settings.try_on_if_adjacent_on = 0;
    EXPECT_EQ(first_state(active_search(), c), OFF);
}

// Which objects exist does not depend on the order in which the search decides cells.
TEST(SearchOrder, NoOrderOptionChangesWhatIsFound) {
    struct OrderCase {
        const char* name;
        std::function<void()> set;
    };
    const OrderCase orders[] = {
        {"impact first", [] {}},
        {"impact, OFF preferred", [] { settings.impact_prefer_on = 0; }},
        {"impact, small window",
         [] {
             settings.impact_window = 3;
             settings.impact_threshold = 0;
         }},
        {"first unknown", [] { settings.try_impact_first = 0; }},
        {"near previous",
         [] {
             settings.try_impact_first = 0;
             settings.try_near_first = 1;
         }},
        {"all orders of keys",
         [] {
             settings.try_impact_first = 0;
             settings.sort_all_gens_first = 0;
             settings.sort_diagonal = 1;
             settings.sort_wide = 1;
         }},
        {"knightship, middle first",
         [] {
             settings.try_impact_first = 0;
             settings.sort_knightship = 1;
             settings.sort_middle_first = 1;
             settings.try_on_if_adjacent_on = 1;
         }},
    };
    struct Box {
        const char* name;
        int rows, cols, period, dx, dy;
    };
    const Box boxes[] = {{"period 2, 4x4", 4, 4, 2, 0, 0}, {"gliders 4x4", 4, 4, 4, 1, 1}};
    for (const Box& box : boxes) {
        BoxQuery q;
        q.rows = box.rows;
        q.cols = box.cols;
        q.period = box.period;
        q.wrap.dx = box.dx;
        q.wrap.dy = box.dy;
        std::vector<BoxMask> expected = box_objects(q);
        for (const OrderCase& order : orders) {
            reset_engine_for_test();
            set_box_settings(box.rows, box.cols, box.period, q.wrap, SYM_NONE);
            order.set();
            SearchRun run = run_engine_search();
            ASSERT_TRUE(run.finished) << box.name << ", " << order.name;
            EXPECT_EQ(run.sorted_masks(), expected) << box.name << ", " << order.name;
        }
    }
}

// Calculations of the search loop so far (what the title and the command-line tool count).
long long calculations() {
    return calculations_made(active_search());
}

struct Ship {
    const char* name;
    int rows, cols, period, dx, dy, symmetry;
    size_t objects;
    int mirror_each_period = 0; // a glide reflection: 1 mirrors the rows, 2 the columns
};

// The box drawn another way: transposed first (rows become columns), then mirrored.
struct Drawing {
    const char* name;
    bool transpose, flip_rows, flip_cols;
};

Ship drawn(const Ship& base, const Drawing& d) {
    Ship s = base;
    if (d.transpose) {
        std::swap(s.rows, s.cols);
        std::swap(s.dx, s.dy);
        if (s.symmetry == SYM_MIRROR_X)
            s.symmetry = SYM_MIRROR_Y;
        else if (s.symmetry == SYM_MIRROR_Y)
            s.symmetry = SYM_MIRROR_X;
        if (s.mirror_each_period != 0) s.mirror_each_period = 3 - s.mirror_each_period;
    }
    if (d.flip_rows) s.dy = -s.dy;
    if (d.flip_cols) s.dx = -s.dx;
    return s;
}

CellSet drawn_cells(const CellSet& cells, const Ship& base, const Drawing& d) {
    CellSet out;
    for (auto [r, c] : cells) {
        if (d.transpose) std::swap(r, c);
        const int rows = d.transpose ? base.cols : base.rows;
        const int cols = d.transpose ? base.rows : base.cols;
        if (d.flip_rows) r = rows + 1 - r;
        if (d.flip_cols) c = cols + 1 - c;
        out.insert({r, c});
    }
    return out;
}

struct ShipRun {
    std::vector<CellSet> gen0; // sorted
    long long calculations = 0;
};

ShipRun run_ship(const Ship& s, const std::function<void()>& options) {
    reset_engine_for_test();
    WrapChoice wrap{0, 0, s.dx, s.dy};
    if (s.mirror_each_period != 0) {
        wrap.rotation = s.mirror_each_period == 1 ? 2 : 0; // flip vertical, horizontal
        wrap.flip = 1;
    }
    set_box_settings(s.rows, s.cols, s.period, wrap, s.symmetry);
    options();
    active_search().calc_total = 0;
    active_search().calc_count = 0;
    SearchRun run = run_engine_search();
    EXPECT_TRUE(run.finished);
    ShipRun result;
    result.calculations = calculations();
    for (const FoundObject& o : run.objects) {
        EXPECT_EQ(search_object_fault(o), "") << "not a ship of the box";
        result.gen0.push_back(o.phases[0]);
    }
    std::sort(result.gen0.begin(), result.gen0.end());
    return result;
}

// A ship moving right, left, down or up is the same ship mirrored or turned: every direction
// finds the mirrored or turned objects of the others, and with the order following the motion it
// takes the same number of calculations in each (before, three of the four took up to 100,000
// times longer than the fourth).
TEST(OrderFollowsMotion, EveryDirectionOfAShipFindsTheSameObjectsWithTheSameEffort) {
    const Ship ships[] = {
        {"glider 5x5x4", 5, 5, 4, 1, 1, SYM_NONE, 20},
        {"glider 6x5x4", 6, 5, 4, 1, 1, SYM_NONE, 29},
        {"c/2 6x8x4", 6, 8, 4, 2, 0, SYM_NONE, 20},
        {"c/3 13x12x3 mirror", 13, 12, 3, 0, -1, SYM_MIRROR_X, 1},
        {"c/2 glide reflection 5x8x2", 5, 8, 2, 1, 0, SYM_NONE, 14, 1},
    };
    const Drawing directions[] = {
        {"as drawn", false, false, false},
        {"mirrored across the motion", false, false, true},
        {"turned", true, false, false},
        {"turned and mirrored", true, true, false},
    };
    struct Chooser {
        const char* name;
        std::function<void()> set;
    };
    const Chooser choosers[] = {
        {"defaults", [] {}},
        {"near previous",
         [] {
             settings.try_impact_first = 0;
             settings.try_near_first = 1;
         }},
    };
    for (const Ship& base : ships) {
        for (const Chooser& chooser : choosers) {
            SCOPED_TRACE(std::string(base.name) + ", " + chooser.name);
            const ShipRun reference = run_ship(base, chooser.set);
            EXPECT_EQ(reference.gen0.size(), base.objects);
            for (const Drawing& d : directions) {
                // A diagonal ship in a square turns into itself: mirror its rows instead.
                Drawing way = d;
                if (base.dx != 0 && base.dy != 0 && base.rows == base.cols && d.transpose)
                    way = {d.name, false, true, !d.flip_rows};
                SCOPED_TRACE(d.name);
                const Ship ship = drawn(base, way);
                const ShipRun run = run_ship(ship, chooser.set);
                std::vector<CellSet> expected;
                for (const CellSet& cells : reference.gen0)
                    expected.push_back(drawn_cells(cells, base, way));
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(run.gen0, expected);
                EXPECT_EQ(run.calculations, reference.calculations);
            }
        }
    }
}

// With the option off the order is the one of before, calculation for calculation (counts of the
// searches as they ran before the option existed); a search without motion has the same order
// either way.
TEST(OrderFollowsMotion, OffKeepsTheOrderOfBefore) {
    struct Case {
        const char* name;
        Ship ship;
        long long off, on;
    };
    const Case cases[] = {
        {"glider right and down", {"", 5, 5, 4, 1, 1, SYM_NONE, 20}, 75228, 1586},
        {"glider left and down", {"", 5, 5, 4, -1, 1, SYM_NONE, 20}, 1883, 1586},
        {"glider right and up", {"", 5, 5, 4, 1, -1, SYM_NONE, 20}, 60194, 1586},
        {"glider left and up", {"", 5, 5, 4, -1, -1, SYM_NONE, 20}, 1586, 1586},
        {"period 2, 5x5", {"", 5, 5, 2, 0, 0, SYM_NONE, 86}, 4799, 4799},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShipRun off = run_ship(c.ship, [] { settings.order_follows_motion = 0; });
        const ShipRun on = run_ship(c.ship, [] {});
        EXPECT_EQ(off.calculations, c.off);
        EXPECT_EQ(on.calculations, c.on);
        EXPECT_EQ(off.gen0.size(), c.ship.objects);
        EXPECT_EQ(on.gen0, off.gen0);
    }
}

// Where the order starts: at the front of the motion, which a transform of the translation may
// cancel (a half turn or a flip along the move drifts nowhere) or keep (a flip across it).
TEST(OrderFollowsMotion, TheOrderStartsAtTheFrontOfTheMotion) {
    struct Case {
        const char* name;
        int dx, dy, rotation, flip, follows;
        // Of the first listed cell, in a 5 x 7 box (period 2, 4 when diagonal); 0: any (where the
        // preparation may already have decided the corner).
        int row, col;
    };
    const Case cases[] = {
        {"no motion", 0, 0, 0, 0, 1, 1, 1},
        {"left", -1, 0, 0, 0, 1, 1, 1},
        {"right", 1, 0, 0, 0, 1, 1, 7},
        {"right, option off", 1, 0, 0, 0, 0, 1, 1},
        {"down", 0, 1, 0, 0, 1, 5, 1},
        {"up", 0, -1, 0, 0, 1, 1, 1},
        {"right and down", 1, 1, 0, 0, 1, 5, 7},
        {"right, half turn", 1, 0, 2, 0, 1, 1, 1},
        {"right, flip horizontal", 1, 0, 0, 1, 1, 1, 1},
        {"down, flip horizontal", 0, 1, 0, 1, 1, 5, 1},
        {"right, flip vertical", 1, 0, 2, 1, 1, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_engine_for_test();
        settings.trans_x = c.dx;
        settings.trans_y = c.dy;
        settings.trans_rotation = c.rotation;
        settings.trans_flip = c.flip;
        settings.order_follows_motion = c.follows;
        prepare(5, 7, c.dx != 0 && c.dy != 0 ? 4 : 2);
        ASSERT_NE(active_search().search_position, nullptr);
        if (c.row) {
            EXPECT_EQ(active_search().search_position->row, c.row);
        }
        if (c.col) {
            EXPECT_EQ(active_search().search_position->col, c.col);
        }
    }
}

} // namespace
