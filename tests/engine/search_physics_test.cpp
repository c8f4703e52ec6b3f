// SPDX-License-Identifier: MIT
// What the search finds, checked against the rule with the independent stepper: every object
// really is one, small boxes hold exactly the objects that exhaustive enumeration finds, and the
// generation-0 limits keep exactly the objects that obey them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/order.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "tests/support/brute_force.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// One case describes the box for both sides: apply_case turns it into engine settings and
// query_for into an enumeration query. A field added here has to reach both, or the two will
// compare different problems.
struct BoxCase {
    const char* name;
    int rows, cols, period;
    WrapChoice wrap;
    int symmetry = SYM_NONE;
    const char* rule = "B3/S23";
    bool find_subperiods = false;
};

void apply_case(const BoxCase& c) {
    // The reset comes first, so limits, grid marks and other extra settings have to be applied
    // after this function returns.
    reset_engine_for_test();
    set_box_settings(c.rows, c.cols, c.period, c.wrap, c.symmetry);
    settings.find_subperiods = c.find_subperiods ? 1 : 0;
    settings.rule_string = c.rule;
}

// Limits on generation 0 are not part of the query. Tests that need them pass a filter on the mask
// to box_objects instead.
BoxQuery query_for(const BoxCase& c) {
    BoxQuery q;
    q.rows = c.rows;
    q.cols = c.cols;
    q.period = c.period;
    q.wrap = c.wrap;
    q.rule = life_rule(c.rule);
    q.keep_subperiods = c.find_subperiods;
    q.images = SYMMETRY_IMAGE_SETS[c.symmetry];
    return q;
}

// True when the pattern is its own image under every transform of the symmetry type.
bool symmetric(const CellSet& live, int symmetry, int rows, int cols) {
    for (int bit = 0; bit < 8; ++bit) {
        if (!(SYMMETRY_IMAGE_SETS[symmetry] & (1 << bit))) continue;
        for (auto [r, c] : live) {
            // Testing one direction is enough: a transform is one-to-one, so a finite set whose
            // images all lie inside it is mapped onto itself. The empty pattern passes for any
            // symmetry.
            if (!live.count(symmetry_image(bit, rows, cols, r, c))) return false;
        }
    }
    return true;
}

std::string mask_list(const std::vector<BoxMask>& masks, int cols, size_t limit = 4) {
    std::string out;
    // The list stops after limit pictures; the callers print the full count next to it.
    for (size_t i = 0; i < masks.size() && i < limit; ++i) {
        out += picture_of(cells_of_mask(masks[i], cols));
    }
    return out;
}

// Every object the run reported passes the stepper; reports the first few that do not.
void expect_all_real(const SearchRun& run, const std::string& name) {
    int shown = 0;
    for (const FoundObject& o : run.objects) {
        std::string fault = search_object_fault(o);
        // An empty fault means that the object is real. The counter moves on faults alone, because
        // the left side of the condition is tested first, so three bad objects are shown and the
        // rest stay silent.
        if (!fault.empty() && shown++ < 3) ADD_FAILURE() << name << ": not an object:\n" << fault;
    }
}

// The engine's objects equal the enumeration's, pattern for pattern.
void expect_same_objects(const SearchRun& run, const std::vector<BoxMask>& expected,
                         const std::string& name, int cols) {
    std::vector<BoxMask> found = run.sorted_masks();
    std::vector<BoxMask> missing, extra;
    // Both lists have to be sorted for set_difference. It also respects multiplicity: if a pattern
    // was found twice and is expected once, the second copy lands in extra.
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_EQ(found.size(), expected.size()) << name;
    EXPECT_TRUE(missing.empty()) << name << ": " << missing.size() << " objects not found, e.g.\n"
                                 << mask_list(missing, cols);
    EXPECT_TRUE(extra.empty()) << name << ": " << extra.size() << " unexpected objects, e.g.\n"
                               << mask_list(extra, cols);
    // In a sorted list equal masks are neighbours, so comparing each with the one before it finds
    // duplicates. This names them as such, where the difference above would merely call the copy
    // unexpected.
    for (size_t i = 1; i < found.size(); ++i) {
        if (found[i] == found[i - 1]) {
            ADD_FAILURE() << name << ": object reported twice\n"
                          << picture_of(cells_of_mask(found[i], cols));
            break;
        }
    }
}

TEST(SearchPhysics, SmallBoxesHoldExactlyTheEnumeratedObjects) {
    // The box sizes are bounded by what can be enumerated. The largest box without symmetry, 4x5,
    // has 2^20 patterns. Symmetry allows larger ones: an 8-fold 7x7 box has 49 cells but 10
    // independent ones, hence 2^10 patterns. The masks are 64 bits wide, so a box can have at most
    // 64 cells.
    const BoxCase cases[] = {
        {"still lifes 4x4", 4, 4, 1, move(0, 0)},
        {"period 2, 4x4", 4, 4, 2, move(0, 0)},
        {"period 2 with subperiods, 4x4", 4, 4, 2, move(0, 0), SYM_NONE, "B3/S23", true},
        {"period 4 with subperiods, 3x4", 3, 4, 4, move(0, 0), SYM_NONE, "B3/S23", true},
        {"period 4, 4x4", 4, 4, 4, move(0, 0)},
        {"still lifes 4x5", 4, 5, 1, move(0, 0)},
        {"gliders 4x4 down right", 4, 4, 4, move(1, 1)},
        {"gliders 4x4 up right", 4, 4, 4, move(1, -1)},
        {"period 1 moving right, 3x4", 3, 4, 1, move(1, 0)},
        {"rotate 180 period 1, 4x4", 4, 4, 1, move(0, 0, 2, 0)},
        {"rotate 90 period 2, 4x4", 4, 4, 2, move(0, 0, 1, 0)},
        {"rotate 270 period 1, 4x4", 4, 4, 1, move(0, 0, 3, 0)},
        {"flip horizontal period 1, 3x5", 3, 5, 1, move(0, 0, 0, 1)},
        {"flip vertical period 2, 4x3", 4, 3, 2, move(0, 0, 2, 1)},
        {"glide: flip bkwd diag period 2, 4x4", 4, 4, 2, move(1, 0, 1, 1)},
        {"glide: flip fwd diag period 2, 4x4", 4, 4, 2, move(0, 1, 3, 1)},
        {"glide: flip fwd diag period 2 up, 4x4", 4, 4, 2, move(0, -1, 3, 1)},
        {"glide: flip horizontal period 2 down, 4x4", 4, 4, 2, move(0, 1, 0, 1)},
        {"mirror-x period 2, 4x4", 4, 4, 2, move(0, 0), SYM_MIRROR_X},
        {"mirror-x moving across its axis, 4x4", 4, 4, 1, move(1, 0), SYM_MIRROR_X},
        {"mirror-y period 4 moving down, 4x3", 4, 3, 4, move(0, 1), SYM_MIRROR_Y},
        {"origin period 2, 4x5", 4, 5, 2, move(0, 0), SYM_ORIGIN},
        {"8-fold period 1, 4x4", 4, 4, 1, move(0, 0), SYM_EIGHT_FOLD},
        {"diagonal-both period 2, 4x4", 4, 4, 2, move(0, 0), SYM_DIAG_BOTH},
        {"B36/S23 period 2, 4x4", 4, 4, 2, move(0, 0), SYM_NONE, "B36/S23"},
        {"B2/S period 2, 3x3", 3, 3, 2, move(0, 0), SYM_NONE, "B2/S"},
        {"B2/S moving down, 1x2", 1, 2, 1, move(0, 1), SYM_NONE, "B2/S"},
        {"B2/S moving right, 2x1", 2, 1, 1, move(1, 0), SYM_NONE, "B2/S"},
        {"B1/S012 moving, 3x3", 3, 3, 2, move(2, 0), SYM_NONE, "B1/S012"},
        {"B3/S23 moving two, 3x5", 3, 5, 4, move(2, 0)},
        {"8-fold still lifes 6x6", 6, 6, 1, move(0, 0), SYM_EIGHT_FOLD},
        {"8-fold period 2, 7x7", 7, 7, 2, move(0, 0), SYM_EIGHT_FOLD},
        {"mirror-both period 2, 5x6", 5, 6, 2, move(0, 0), SYM_MIRROR_BOTH},
        {"mirror-x still lifes 5x5", 5, 5, 1, move(0, 0), SYM_MIRROR_X},
        {"mirror-y moving across its axis, column flip, 5x5", 5, 5, 2, move(0, 1, 0, 1),
         SYM_MIRROR_Y},
        {"origin period 3, 5x5", 5, 5, 3, move(0, 0), SYM_ORIGIN},
        {"origin moving, 5x5 period 4", 5, 5, 4, move(1, 0), SYM_ORIGIN},
        {"rotate-90 period 2, 6x6", 6, 6, 2, move(0, 0), SYM_ROTATE_90},
        {"rotate-90 with a quarter-turn wrap, 6x6", 6, 6, 1, move(0, 0, 1, 0), SYM_ROTATE_90},
        {"diagonal-forward period 2, 5x5", 5, 5, 2, move(0, 0), SYM_DIAG_FORWARD},
        {"diagonal-backward moving diagonally, 5x5", 5, 5, 4, move(1, 1), SYM_DIAG_BACKWARD},
        {"diagonal-both half-turn wrap, 6x6", 6, 6, 2, move(0, 0, 2, 0), SYM_DIAG_BOTH},
        {"mirror-y flip-horizontal wrap, 6x5", 6, 5, 2, move(0, 0, 0, 1), SYM_MIRROR_Y},
    };
    for (const BoxCase& c : cases) {
        apply_case(c);
        SearchRun run = run_engine_search();
        // A search that cannot be prepared ends the whole test, while an unfinished one is noted
        // and its objects are still compared, which shows what was missed.
        ASSERT_TRUE(run.prepared) << c.name;
        EXPECT_TRUE(run.finished) << c.name;
        expect_all_real(run, c.name);
        // The expected list comes from the enumeration and not from the engine, so an error in the
        // search cannot hide by appearing on both sides.
        std::vector<BoxMask> expected = box_objects(query_for(c));
        expect_same_objects(run, expected, c.name, c.cols);
        // The same box made from the same settings through the public API.
        const std::string through_api = std::string(c.name) + ", through the API";
        // apply_case is not repeated before this run, so the settings made for the engine run have
        // to be still in place when the API search is built from them.
        SearchRun api = run_api_search();
        ASSERT_TRUE(api.prepared) << through_api;
        EXPECT_TRUE(api.finished) << through_api;
        expect_all_real(api, through_api);
        expect_same_objects(api, expected, through_api, c.cols);
    }
}

TEST(SearchPhysics, TheGliderAndTheLightweightSpaceshipAreFound) {
    struct ShipCase {
        const char* name;
        int rows, cols, period;
        WrapChoice wrap;
        size_t min_cells;
    };
    const ShipCase ships[] = {
        {"glider", 5, 5, 4, move(1, 1), 5},
        {"glider up left", 5, 5, 4, move(-1, -1), 5},
        {"glider as a glide reflection", 4, 4, 2, move(0, 1, 3, 1), 5},
        {"lightweight spaceship upwards", 7, 5, 4, move(0, -2), 9},
        {"lightweight spaceship as a glide reflection", 5, 6, 2, move(1, 0, 2, 1), 9},
    };
    for (const ShipCase& s : ships) {
        // The fields left out take their defaults: no symmetry, B3/S23 and no subperiods.
        BoxCase c{s.name, s.rows, s.cols, s.period, s.wrap};
        apply_case(c);
        SearchRun run = run_engine_search();
        ASSERT_TRUE(run.finished) << s.name;
        expect_all_real(run, s.name);
        bool ship_found = false;
        for (const FoundObject& o : run.objects) {
            // The stepper check above has already shown that each object moves as asked, so a cell
            // count is enough to tell the ship from smaller patterns. A glider has 5 cells in each
            // phase. A lightweight spaceship alternates between 9 and 12, so 9 accepts it
            // whichever phase is generation 0.
            if (o.phases[0].size() >= s.min_cells) ship_found = true;
        }
        EXPECT_TRUE(ship_found) << s.name << ": " << run.objects.size() << " objects";
    }
}

// The count of ON cells of generation 0 in each column, for the limit filters.
std::vector<std::vector<int>> on_rows_by_column(BoxMask mask, int cols) {
    // Columns count from 1, so entry 0 stays empty; the filters that walk the whole vector pass
    // over it without harm.
    std::vector<std::vector<int>> rows_of(size_t(cols + 1));
    // The width filters take front() as the topmost row and back() as the lowest, which relies on
    // cells_of_mask handing out the cells of a column in ascending row order.
    for (auto [r, c] : cells_of_mask(mask, cols)) rows_of[size_t(c)].push_back(r);
    return rows_of;
}

// Each limit is stated twice: set gives it to the engine, and obeys says independently what it
// means for a finished generation-0 mask. The two have to be changed together.
struct LimitCase {
    const char* name;
    std::function<void()> set;
    std::function<bool(BoxMask mask, int rows, int cols)> obeys;
};

TEST(SearchPhysics, GenerationZeroLimitsKeepExactlyTheObjectsThatObeyThem) {
    // Forced positions outside the box are treated differently for rows and columns. Row 99 can
    // hold no ON cell, so no object obeys it, while column -2 counts as no demand at all and every
    // object does.
    const LimitCase limits[] = {
        {"max_on_gen0 4", [] { settings.max_on_gen0 = 4; },
         [](BoxMask m, int, int) { return __builtin_popcountll(m) <= 4; }},
        {"max_on_gen0 6", [] { settings.max_on_gen0 = 6; },
         [](BoxMask m, int, int) { return __builtin_popcountll(m) <= 6; }},
        {"max_on_per_col 1", [] { settings.max_on_per_col = 1; },
         [](BoxMask m, int, int cols) {
             for (auto& rows : on_rows_by_column(m, cols)) {
                 if (rows.size() > 1) return false;
             }
             return true;
         }},
        {"max_on_per_col 2", [] { settings.max_on_per_col = 2; },
         [](BoxMask m, int, int cols) {
             for (auto& rows : on_rows_by_column(m, cols)) {
                 if (rows.size() > 2) return false;
             }
             return true;
         }},
        {"max_col_width 2", [] { settings.max_col_width = 2; },
         [](BoxMask m, int, int cols) {
             for (auto& rows : on_rows_by_column(m, cols)) {
                 // The width is the span from the first to the last ON row, gaps included. With a
                 // limit of 2, rows 2 and 3 differ by 1 and pass; rows 2 and 4 differ by 2 and
                 // fail, although the column holds just two cells.
                 if (!rows.empty() && rows.back() - rows.front() >= 2) return false;
             }
             return true;
         }},
        {"max_col_width 3", [] { settings.max_col_width = 3; },
         [](BoxMask m, int, int cols) {
             for (auto& rows : on_rows_by_column(m, cols)) {
                 // With a limit of 3, rows 1 and 3 still pass and rows 1 and 4 do not.
                 if (!rows.empty() && rows.back() - rows.front() >= 3) return false;
             }
             return true;
         }},
        {"force_on_col 2", [] { settings.force_on_col = 2; },
         [](BoxMask m, int, int cols) { return !on_rows_by_column(m, cols)[2].empty(); }},
        {"force_on_col last", [] { settings.force_on_col = settings.col_count; },
         [](BoxMask m, int, int cols) {
             return !on_rows_by_column(m, cols)[size_t(cols)].empty();
         }},
        {"force_on_col 1", [] { settings.force_on_col = 1; },
         [](BoxMask m, int, int cols) { return !on_rows_by_column(m, cols)[1].empty(); }},
        {"force_on_row 1", [] { settings.force_on_row = 1; },
         [](BoxMask m, int, int cols) {
             for (int c = 1; c <= cols; ++c) {
                 // box_bit takes the number of columns first and then row and column, both counted
                 // from 1.
                 if (m & box_bit(cols, 1, c)) return true;
             }
             return false;
         }},
        {"force_on_row last", [] { settings.force_on_row = settings.row_count; },
         [](BoxMask m, int rows, int cols) {
             for (int c = 1; c <= cols; ++c) {
                 if (m & box_bit(cols, rows, c)) return true;
             }
             return false;
         }},
        {"force_on_row outside", [] { settings.force_on_row = 99; },
         [](BoxMask, int, int) { return false; }},
        {"force_on_col outside", [] { settings.force_on_col = -2; },
         [](BoxMask, int, int) { return true; }},
    };
    const BoxCase boxes[] = {
        {"still lifes 4x4", 4, 4, 1, move(0, 0)},
        {"period 2, 4x4", 4, 4, 2, move(0, 0)},
        {"gliders 4x4", 4, 4, 4, move(1, 1)},
        // No object at all: the preparation pass finds the forced column's cells can be
        // neither ON nor OFF, which is a search that ends with none.
        {"one row 1x4", 1, 4, 1, move(0, 0)},
        {"one row, period 2, 1x3", 1, 3, 2, move(0, 0)},
        {"one column, period 3, 3x1", 3, 1, 3, move(0, 0)},
    };
    for (const BoxCase& box : boxes) {
        for (const LimitCase& limit : limits) {
            std::string name = std::string(box.name) + ", " + limit.name;
            apply_case(box);
            // The limit has to follow apply_case, whose reset would undo it. The cases for the
            // last row and column also read row_count and col_count at this moment, so the box
            // must already be set.
            limit.set();
            SearchRun run = run_engine_search();
            ASSERT_TRUE(run.prepared) << name;
            EXPECT_TRUE(run.finished) << name;
            expect_all_real(run, name);
            for (const FoundObject& o : run.objects) {
                // This repeats part of the comparison below, but it prints the offending pattern
                // as a broken limit. It stops at the first one to keep the output short.
                if (!limit.obeys(o.gen0_mask, box.rows, box.cols)) {
                    ADD_FAILURE() << name << ": object breaks the limit\n"
                                  << picture_of(o.phases[0]);
                    break;
                }
            }
            // The filter applies the limit to the enumerated objects, so the comparison catches
            // both an object that slipped past the limit and one that the limit wrongly removed.
            std::vector<BoxMask> expected = box_objects(query_for(box), [&](BoxMask mask) {
                return limit.obeys(mask, box.rows, box.cols);
            });
            expect_same_objects(run, expected, name, box.cols);
            // The limits reach the API as named settings: the same objects through it. A
            // negative column is outside what the setting takes, and the API refuses it as
            // --set and the dialogs do (the engine alone tolerates it).
            SearchRun api = run_api_search();
            // For this one limit the two ways in differ: the engine run above finds the
            // unrestricted objects, and the API has to fail to prepare, so there is nothing to
            // compare.
            if (std::string(limit.name) == "force_on_col outside") {
                EXPECT_FALSE(api.prepared) << name << ", through the API";
                continue;
            }
            ASSERT_TRUE(api.prepared) << name << ", through the API";
            expect_same_objects(api, expected, name + ", through the API", box.cols);
        }
    }
}

// Every ON cell of generation 0 right of column 1 has an ON cell within the distance in the
// columns to its left.
bool near_enough(BoxMask mask, int cols, int distance) {
    CellSet live = cells_of_mask(mask, cols);
    for (auto [r, c] : live) {
        // Column 1 has nothing to its left, so its cells are exempt; without this no pattern with
        // an ON cell in the first column could pass.
        if (c == 1) continue;
        bool near = false;
        for (auto [r2, c2] : live) {
            // The window lies strictly to the left: a neighbour in the same column does not count.
            // At distance 1 an ON cell in row 2, column 3 needs another in column 2, rows 1 to 3.
            // At distance 2 columns 1 and 2 both serve, and the rows may differ by up to 2.
            if (c2 < c && c - c2 <= distance && std::abs(r2 - r) <= distance) near = true;
        }
        if (!near) return false;
    }
    return true;
}

// The distance rule refuses an ON cell whose window to the left holds no ON cell yet, so what it
// finds depends on the order in which cells are decided: every object found must obey it, and
// deciding generation 0 column by column from the left must find all of them.
TEST(SearchPhysics, NearDistanceObjectsHaveTheirNeighboursToTheLeft) {
    struct NearCase {
        int distance, period;
        bool column_order; // the first-unknown chooser instead of the impact chooser
        bool complete;     // every obeying object must be found
    };
    // Full equality is asked for in the two period-1 cases decided in column order. The other four
    // need to find a subset of the obeying objects and may miss some.
    const NearCase cases[] = {{1, 1, true, true},  {2, 1, true, true},   {1, 2, true, false},
                              {2, 2, true, false}, {1, 1, false, false}, {2, 2, false, false}};
    for (const NearCase& n : cases) {
        BoxCase box{"near", 4, 4, n.period, move(0, 0)};
        apply_case(box);
        settings.near_distance = n.distance;
        // Setting this to 0 turns the impact chooser off, which leaves the choice to the first
        // unknown cell in the search order.
        settings.try_impact_first = n.column_order ? 0 : 1;
        SearchRun run = run_engine_search();
        std::string name = "near_distance " + std::to_string(n.distance) + ", period " +
                           std::to_string(n.period) + (n.column_order ? ", column order" : "");
        ASSERT_TRUE(run.finished) << name;
        expect_all_real(run, name);
        for (const FoundObject& o : run.objects) {
            EXPECT_TRUE(near_enough(o.gen0_mask, 4, n.distance)) << name << "\n"
                                                                 << picture_of(o.phases[0]);
        }
        std::vector<BoxMask> expected = box_objects(
            query_for(box), [&](BoxMask mask) { return near_enough(mask, 4, n.distance); });
        if (n.complete) {
            expect_same_objects(run, expected, name, 4);
        } else {
            std::vector<BoxMask> found = run.sorted_masks();
            // includes needs both lists sorted and counts copies, so an object reported twice
            // fails here just as one outside the expected set does.
            EXPECT_TRUE(std::includes(expected.begin(), expected.end(), found.begin(), found.end()))
                << name;
        }
    }
}

TEST(SearchPhysics, SearchesOutsideEnumerationFindOnlyRealObjects) {
    // Nothing here is compared with an enumeration, so a lost object would go unnoticed; these
    // cases check that what is reported is real and symmetric. The still lifes in a 5x5 box, for
    // one, would mean going through 2^25 patterns.
    const BoxCase cases[] = {
        {"glide reflection 5x5 flip horizontal down", 5, 5, 2, move(0, 1, 0, 1)},
        {"mirror-x moving down 6x6 period 3", 6, 6, 3, move(0, 1), SYM_MIRROR_X},
        {"mirror-x moving right 5x6 period 2", 5, 6, 2, move(1, 0), SYM_MIRROR_X},
        {"rotate 90 period 4, 5x5", 5, 5, 4, move(0, 0, 1, 0)},
        {"rotate 90 moving, 5x5 period 2", 5, 5, 2, move(1, 1, 1, 0)},
        {"flip vertical moving right 5x6 period 2", 5, 6, 2, move(1, 0, 2, 1)},
        {"half turn moving 5x6 period 3", 5, 6, 3, move(-1, 1, 2, 0)},
        {"8-fold period 3, 7x7", 7, 7, 3, move(0, 0), SYM_EIGHT_FOLD},
        {"mirror-both period 3, 6x7", 6, 7, 3, move(0, 0), SYM_MIRROR_BOTH},
        {"two cells a period, 4x6 period 2", 4, 6, 2, move(2, 0)},
        {"B2/S moving down 2x3", 2, 3, 1, move(0, 1), SYM_NONE, "B2/S"},
        {"B2/S moving far 3x4", 3, 4, 2, move(3, 2), SYM_NONE, "B2/S"},
        {"still lifes 5x5", 5, 5, 1, move(0, 0)},
    };
    for (const BoxCase& c : cases) {
        apply_case(c);
        SearchRun run = run_engine_search();
        ASSERT_TRUE(run.prepared) << c.name;
        EXPECT_TRUE(run.finished) << c.name;
        expect_all_real(run, c.name);
        for (const FoundObject& o : run.objects) {
            // Symmetry is looked at in generation 0 only; the later phases are covered by the
            // stepper check above.
            EXPECT_TRUE(symmetric(o.phases[0], c.symmetry, c.rows, c.cols)) << c.name;
        }
    }
}

TEST(SearchPhysics, TwoCellsCannotMoveDownUnderB2) {
    BoxCase c{"B2/S 1x2 moving down", 1, 2, 1, move(0, 1), SYM_NONE, "B2/S"};
    apply_case(c);
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    // Two adjacent cells in a row have one neighbour each and die, as B2/S has no survivals. The
    // two cells above them and the two below each see both and are born. The result is a pair on
    // either side rather than one pair moved down, so any object other than the empty one is an
    // error.
    for (const FoundObject& o : run.objects) {
        EXPECT_TRUE(o.phases[0].empty()) << "reported:\n" << picture_of(o.phases[0]);
    }
}

// Cells of generation 0 that a picture marks ON ('*') or OFF ('.').
bool matches_marks(BoxMask mask, const std::vector<std::string>& picture, int cols) {
    for (size_t r = 0; r < picture.size(); ++r) {
        for (size_t c = 0; c < picture[r].size(); ++c) {
            // The picture is indexed from 0 and the box from 1, hence the added ones.
            bool on = mask & box_bit(cols, int(r) + 1, int(c) + 1);
            // Any character other than '*' and '.' puts no condition on the cell, so '?' leaves it
            // free. Cells beyond the edge of the picture are free too.
            if ((picture[r][c] == '*' && !on) || (picture[r][c] == '.' && on)) return false;
        }
    }
    return true;
}

TEST(SearchPhysics, SubperiodsAreRejectedUnlessAskedFor) {
    // A vertical blinker in a period-4 search repeats after 2 generations.
    const std::vector<std::string> marks = {"?*?", "?*?", "?*?"};
    BoxCase strict{"period 4 only", 3, 3, 4, move(0, 0)};
    BoxCase all{"period 4 and its divisors", 3, 3, 4, move(0, 0), SYM_NONE, "B3/S23", true};
    auto marked = [&](BoxMask mask) { return matches_marks(mask, marks, 3); };
    std::vector<BoxMask> strict_objects = box_objects(query_for(strict), marked);
    std::vector<BoxMask> all_objects = box_objects(query_for(all), marked);
    // Without this check two empty lists would agree and the test would pass without having tested
    // anything.
    ASSERT_FALSE(all_objects.empty());
    for (const BoxCase& c : {strict, all}) {
        apply_case(c);
        // The marks go in after apply_case, which starts with a reset. They restrict the engine
        // just as the marked filter restricts the enumeration.
        mark_grid(marks);
        SearchRun run = run_engine_search();
        ASSERT_TRUE(run.finished);
        expect_all_real(run, c.name);
        expect_same_objects(run, c.find_subperiods ? all_objects : strict_objects, c.name, 3);
        // Objects of a shorter period are reached by the search and turned down when they are
        // offered for acceptance. The number rejected must therefore be exactly the number that
        // the wider query holds beyond the strict one, and none when subperiods are allowed.
        EXPECT_EQ(run.rejected,
                  c.find_subperiods ? 0 : int(all_objects.size() - strict_objects.size()))
            << c.name;
    }
}

TEST(SearchPhysics, ForcedRowRejectsObjectsWithoutAnOnCellThere) {
    BoxCase c{"still lifes 4x4", 4, 4, 1, move(0, 0)};
    std::vector<BoxMask> all_objects = box_objects(query_for(c));
    // In a mask four columns wide, bits 0 to 3 are row 1 and bits 4 to 7 are row 2, so 0xf0 picks
    // out the second row. With another number of columns this constant would have to change.
    std::vector<BoxMask> with_row_two =
        box_objects(query_for(c), [](BoxMask mask) { return (mask & 0xf0) != 0; });
    apply_case(c);
    settings.force_on_row = 2;
    SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    expect_same_objects(run, with_row_two, c.name, 4);
    // The forced row does not cut the search short here: each still life without a cell in row 2
    // is completed and then rejected, and the count has to account for all of them.
    EXPECT_EQ(run.rejected, int(all_objects.size() - with_row_two.size()));
}

TEST(SearchLoop, AFullyMarkedGridIsItsOwnObjectAndThenTheSearchIsOver) {
    BoxCase c{"empty box", 3, 3, 1, move(0, 0)};
    apply_case(c);
    mark_grid({"...", "...", "..."});
    ASSERT_TRUE(prepare_engine_search());
    // With all cells marked nothing is left to choose, so the preparation already has the object
    // and says so before search_loop has been called.
    EXPECT_EQ(active_search().own.search_result, RESULT_FOUND);
    EXPECT_TRUE(accept_object(active_search()));
    // The result is set back by hand, as a caller does once it has dealt with an object. The next
    // call then finds no free choice to go back to and reports that the search was over at its
    // start.
    active_search().own.search_result = RESULT_PENDING;
    EXPECT_EQ(search_loop(active_search()), RESULT_EXHAUSTED_AT_START);
}

TEST(SearchLoop, AGridThatMarksAGliderIsReportedAsTheGlider) {
    BoxCase c{"glider", 5, 5, 4, move(1, 1)};
    apply_case(c);
    // Marking the whole of generation 0 decides the later generations through the rule. This
    // glider moves one cell right and one down in 4 generations, which matches move(1, 1), so the
    // preparation ends with a single object and no search.
    mark_grid({".*...", "..*..", "***..", ".....", "....."});
    const SearchRun run = run_engine_search();
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.decided_by_prepare);
    ASSERT_EQ(run.objects.size(), 1u);
    EXPECT_EQ(search_object_fault(run.objects[0]), "");
}

TEST(SearchLoop, AContradictoryGridFailsPrepare) {
    BoxCase c{"lone cell", 3, 3, 1, move(0, 0)};
    apply_case(c);
    // A lone ON cell has no ON neighbours and dies under B3/S23, yet period 1 without movement
    // asks for it to stay ON.
    mark_grid({"...", ".*.", "..."});
    EXPECT_FALSE(prepare_engine_search());
    ASSERT_EQ(reports.messages.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this tests the
    // beginning of the message and leaves the rest of the wording free.
    EXPECT_EQ(reports.messages[0].rfind("Inconsistent ", 0), 0u) << reports.messages[0];
    // A failed preparation has to give back the blocks it took, since no later step of this search
    // will do it.
    EXPECT_EQ(allocated_block_count(active_search()), 0);
}

struct BadSetting {
    const char* name;
    std::function<void()> set;
};

TEST(SearchPhysics, BadSettingsNeitherCrashNorHang) {
    // These values lie at or beyond the edge of what makes sense, or combine options that do not
    // fit together. No expected object list goes with them: the engine may refuse a setting or
    // search with it, but what it reports has to be real.
    const BadSetting bad[] = {
        {"max_on_gen0 -1", [] { settings.max_on_gen0 = -1; }},
        {"max_on_gen0 huge", [] { settings.max_on_gen0 = 2147483647; }},
        {"max_on_per_col -2", [] { settings.max_on_per_col = -2; }},
        {"max_col_width -1", [] { settings.max_col_width = -1; }},
        {"max_col_width huge", [] { settings.max_col_width = 1000000; }},
        {"near_distance larger than the area", [] { settings.near_distance = 100; }},
        {"near_distance -3", [] { settings.near_distance = -3; }},
        {"force_on_row -1", [] { settings.force_on_row = -1; }},
        {"force_on_col huge", [] { settings.force_on_col = 1000000; }},
        {"impact window -1", [] { settings.impact_window = -1; }},
        {"impact window 0", [] { settings.impact_window = 0; }},
        {"impact threshold -5", [] { settings.impact_threshold = -5; }},
        {"near first",
         [] {
             settings.try_impact_first = 0;
             settings.try_near_first = 1;
         }},
        {"screen updates every step", [] { settings.screen_update_interval = 1; }},
        {"screen updates negative", [] { settings.screen_update_interval = -7; }},
        {"dump interval negative", [] { settings.dump_interval = -1; }},
        {"partial results negative", [] { settings.partial_results_interval = -1; }},
        {"partial results every column", [] { settings.partial_results_interval = 1; }},
        {"mirrored rows from column 1",
         [] {
             settings.mirror_rows_from_col = 1;
             settings.max_col_width = 2;
         }},
        {"quarter turn on a non-square area",
         [] {
             // The box starts as 4x4, so changing the columns alone makes it 4x5, which a quarter
             // turn cannot map onto itself.
             settings.col_count = 5;
             settings.trans_rotation = 1;
         }},
        {"8-fold on a non-square area",
         [] {
             settings.col_count = 5;
             settings.symmetry = SYM_EIGHT_FOLD;
         }},
        {"symmetry out of range", [] { settings.symmetry = 12; }},
        {"rotation out of range", [] { settings.trans_rotation = 7; }},
        {"sort options",
         [] {
             settings.sort_diagonal = 1;
             settings.sort_knightship = 1;
             settings.sort_wide = 1;
             settings.sort_middle_first = 1;
             settings.sort_all_gens_first = 0;
             settings.try_on_if_adjacent_on = 1;
         }},
    };
    for (const BadSetting& b : bad) {
        BoxCase c{b.name, 4, 4, 2, move(0, 0)};
        apply_case(c);
        // The bad value replaces a good one from apply_case, so each case differs from a plain 4x4
        // search of period 2 in the settings named here alone.
        b.set();
        SearchRun run = run_engine_search();
        if (!run.prepared) {
            // Refusing the settings is fine, as long as the user is told.
            EXPECT_EQ(reports.errors.size() + reports.messages.size(), 1u) << b.name;
            continue;
        }
        EXPECT_TRUE(run.finished) << b.name;
        expect_all_real(run, b.name);
    }
}

} // namespace
