// SPDX-License-Identifier: MIT
// Setting rings, the generation-0 limits, backing up and trying states: every undo must give
// back exactly the cells and counters there were before.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/implication.h"
#include "engine/order.h"
#include "engine/rules.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "engine/setup.h"
#include "tests/support/engine_driver.h"
#include "tests/support/test_sink.h"

namespace {

// A prepared search of the given size with the settings made so far.
void prepare(int rows, int cols, int gens) {
    ASSERT_TRUE(prepare_box_search(rows, cols, gens));
}

Cell* cell0(int row, int col) {
    return find_cell(active_search(), row, col, 0);
}

// Backing up over every choice leaves active_search().search_position where it was; compare the
// rest.
EngineSnapshot without_position(EngineSnapshot snap) {
    // The snapshot is passed by value, so the caller's copy keeps its position. Both sides of a
    // comparison must go through this function.
    snap.position = nullptr;
    return snap;
}

// Backing up also marks everything below the choice as examined; the fixtures below set cells
// without propagating them, so leave the queue position out of their comparisons.
EngineSnapshot without_queue(EngineSnapshot snap) {
    snap.next_to_check = 0;
    return snap;
}

// Sets one cell as a free choice (without propagating) and, when that worked, undoes it again.
bool can_set_on(int row, int col) {
    // Also proves that asking leaves no trace, so one test can ask about many cells in turn
    // against the same starting state.
    EngineSnapshot before = snapshot_engine();
    bool ok = set_cell(active_search(), cell0(row, col), ON, 1);
    // The stack grows only if the call recorded something. Backing up after a refusal that
    // recorded nothing would undo an earlier choice of the calling test.
    if (active_search().setting_top > before.setting_top) back_up(active_search());
    EXPECT_EQ(snapshot_difference(without_queue(before), without_queue(snapshot_engine())), "")
        << row << "," << col;
    return ok;
}

TEST(SetCell, SameValueSucceedsAndOtherValueFailsWithoutChange) {
    reset_engine_for_test();
    prepare(4, 4, 2);
    Cell* c = cell0(2, 2);
    ASSERT_TRUE(set_cell(active_search(), c, ON, 1));
    // Taken after the first setting: repeating the same value, free or forced, must succeed
    // without recording the cell a second time, and the opposite value must fail without touching
    // it.
    EngineSnapshot after_first = snapshot_engine();
    EXPECT_TRUE(set_cell(active_search(), c, ON, 1));
    EXPECT_TRUE(set_cell(active_search(), c, ON, 0));
    EXPECT_FALSE(set_cell(active_search(), c, OFF, 1));
    EXPECT_EQ(snapshot_difference(after_first, snapshot_engine()), "");

    EngineSnapshot before_border = snapshot_engine();
    // Rows and columns 0 and 5 are the border of a 4 x 4 area. Its cells are already OFF, so ON
    // contradicts them and OFF agrees with them.
    EXPECT_FALSE(set_cell(active_search(), find_cell(active_search(), 0, 2, 0), ON, 1));
    EXPECT_TRUE(set_cell(active_search(), find_cell(active_search(), 5, 5, 1), OFF, 1));
    EXPECT_EQ(snapshot_difference(before_border, snapshot_engine()), "");
}

TEST(SetCell, NearDistanceAllowsOnlyTheWindowToTheRight) {
    reset_engine_for_test();
    prepare(12, 10, 1);
    active_search().settings.near_distance =
        2; // after the preparation pass, which would force cells OFF
    // Place the ON cell at column 5 while the limits are off, as a grid mark would be.
    active_search().setup_done = 0;
    ASSERT_TRUE(set_cell(active_search(), cell0(7, 5), ON, 0));
    active_search().setup_done = 1;
    for (int c = 1; c <= 10; ++c) {
        for (int r = 1; r <= 12; ++r) {
            // This cell is already ON, so setting it would succeed whatever the limit says.
            if (c == 5 && r == 7) continue;
            // With the ON cell at row 7, column 5 and a distance of 2, the window is columns 6 and
            // 7, rows 5 to 9: (5, 6) is allowed, (4, 6) and (7, 8) are not. Column 1 has no column
            // to its left and is exempt. Columns 2 to 5 have no ON cell within reach on their
            // left, so they are refused.
            bool expected = c == 1 || ((c == 6 || c == 7) && r >= 5 && r <= 9);
            EXPECT_EQ(can_set_on(r, c), expected) << "row " << r << ", column " << c;
        }
    }
}

TEST(SetCell, ColumnWidthLimit) {
    reset_engine_for_test();
    settings.max_col_width = 1;
    prepare(8, 3, 1);
    ASSERT_TRUE(set_cell(active_search(), cell0(4, 2), ON, 1));
    for (int r = 1; r <= 8; ++r) {
        if (r != 4) {
            // With row 4 ON, a second ON cell in any other row makes the column span at least 2
            // rows, over the limit of 1.
            EXPECT_FALSE(can_set_on(r, 2)) << r;
        }
    }
    // The span is measured for each column by itself, so an ON cell in column 2 does not restrict
    // column 1.
    EXPECT_TRUE(can_set_on(5, 1));

    reset_engine_for_test();
    settings.max_col_width = 3;
    prepare(9, 3, 1);
    ASSERT_TRUE(set_cell(active_search(), cell0(4, 2), ON, 1));
    ASSERT_TRUE(set_cell(active_search(), cell0(6, 2), ON, 1));
    for (int r = 1; r <= 9; ++r) {
        if (r == 4 || r == 6) continue;
        // Rows 4 to 6 already span the 3 rows allowed. Row 5 lies between them and adds nothing,
        // while row 3 or row 7 would make the span 4.
        EXPECT_EQ(can_set_on(r, 2), r == 5) << r;
    }
}

TEST(SetCell, LimitsOnColumnsAndGenerationZero) {
    reset_engine_for_test();
    settings.max_on_per_col = 2;
    prepare(6, 3, 2);
    ASSERT_TRUE(set_cell(active_search(), cell0(1, 2), ON, 1));
    ASSERT_TRUE(set_cell(active_search(), cell0(5, 2), ON, 1));
    // Column 2 holds its two ON cells, so a third is refused wherever it lies. Column 1 has its
    // own count.
    EXPECT_FALSE(can_set_on(3, 2));
    EXPECT_TRUE(can_set_on(3, 1));
    EXPECT_TRUE(set_cell(active_search(), find_cell(active_search(), 3, 2, 1), ON,
                         1)); // other generations are not limited

    // A ring of two generation-0 cells cannot become ON with room for one more ON cell only;
    // whichever member the walk starts from, backing up restores everything.
    for (int start_col : {1, 4}) {
        reset_engine_for_test();
        settings.max_on_gen0 = 3;
        settings.symmetry = SYM_MIRROR_X;
        prepare(3, 4, 1);
        ASSERT_TRUE(set_cell(active_search(), cell0(2, 1), ON, 1)); // and (2, 4)
        EXPECT_EQ(active_search().gen0_on_count, 2);
        ASSERT_TRUE(set_cell(active_search(), cell0(3, 3), OFF, 1)); // a free choice to back up to
        EngineSnapshot before = snapshot_engine();
        // Cells (1, 1) and (1, 4) form one ring, so turning either ON makes 2 + 2 = 4 ON cells
        // against a limit of 3. The setting is forced, so it is no stopping point of its own:
        // backing up clears whatever the refused call left behind and goes on to the free choice
        // below it.
        EXPECT_FALSE(set_cell(active_search(), cell0(1, start_col), ON, 0));
        Cell* undone = back_up(active_search());
        // Columns 2 and 3 mirror each other here, and the ring is undone as one choice. The cell
        // returned is the member marked as leader, which need not be the one the test set.
        EXPECT_EQ(undone, cell0(3, 3)->leader ? cell0(3, 3) : cell0(3, 2));
        // Backing up also removed this choice, which was part of the snapshot, so it has to be
        // made again before comparing.
        ASSERT_TRUE(set_cell(active_search(), cell0(3, 3), OFF, 1));
        EXPECT_EQ(snapshot_difference(without_queue(before), without_queue(snapshot_engine())), "")
            << start_col;
    }
}

TEST(SetCell, ForcedColumnClosesGenerationZeroOnceCompleteWithoutOn) {
    reset_engine_for_test();
    settings.force_on_col = 2;
    prepare(3, 4, 2);
    ASSERT_TRUE(set_cell(active_search(), cell0(1, 2), OFF, 1));
    ASSERT_TRUE(set_cell(active_search(), cell0(2, 2), OFF, 1));
    ASSERT_TRUE(set_cell(active_search(), cell0(3, 2), OFF, 1));
    // Column 2 now has all three of its generation-0 cells OFF, so no completion can put an ON
    // cell there. Even OFF is refused in generation 0, because the whole branch is dead and not
    // just this value.
    EXPECT_FALSE(set_cell(active_search(), cell0(1, 3), OFF, 1));
    EXPECT_FALSE(set_cell(active_search(), cell0(1, 3), ON, 1));
    EXPECT_TRUE(set_cell(active_search(), find_cell(active_search(), 1, 3, 1), ON,
                         1)); // generation 1 is not limited
    back_up(active_search()); // generation 1 cell
    // With (3, 2) undecided again the column can still receive an ON cell, so the same setting
    // that was refused above now succeeds.
    EXPECT_EQ(back_up(active_search()), cell0(3, 2));
    EXPECT_TRUE(set_cell(active_search(), cell0(1, 3), OFF, 1));

    // A column outside the area never refuses anything.
    for (int col : {-1, 5, 1000}) {
        reset_engine_for_test();
        settings.force_on_col = col;
        prepare(2, 4, 1);
        for (int c = 1; c <= 4; ++c) {
            for (int r = 1; r <= 2; ++r)
                EXPECT_TRUE(set_cell(active_search(), cell0(r, c), OFF, 1)) << col;
        }
    }
}

TEST(BackUp, WithoutAFreeChoiceUndoesEverything) {
    reset_engine_for_test();
    prepare(4, 4, 2);
    EngineSnapshot before = snapshot_engine();
    // Both cells are set as forced, so backing up finds no free choice to stop at. It empties the
    // whole stack and reports this with a null pointer.
    ASSERT_TRUE(set_cell(active_search(), cell0(1, 1), ON, 0));
    ASSERT_TRUE(set_cell(active_search(), find_cell(active_search(), 2, 3, 1), OFF, 0));
    EXPECT_EQ(back_up(active_search()), nullptr);
    EXPECT_EQ(active_search().setting_top, 0);
    EXPECT_EQ(active_search().next_to_check, 0);
    // Compared in full, queue position included, because that position was 0 before the settings
    // and is 0 again after them.
    EXPECT_EQ(snapshot_difference(before, snapshot_engine()), "");
}

TEST(TryState, AFirstValueRefusedOnItsFaceIsReplacedByAForcedOther) {
    reset_engine_for_test();
    settings.max_col_width = 1;
    // Under this rule no cell is born and none dies, so every pattern is a still life. Only the
    // width limit can then refuse a state.
    settings.rule_string = "B/S012345678";
    prepare(5, 3, 1);
    ASSERT_TRUE(try_state(active_search(), ON, cell0(3, 2), 1));
    Cell* second = cell0(4, 2);
    ASSERT_TRUE(try_state(active_search(), ON, second, 1));
    // ON in row 4 would make column 2 two rows wide. try_state still succeeds, but with the
    // opposite state, recorded as forced because the first value has been ruled out.
    EXPECT_EQ(second->state, OFF);
    EXPECT_EQ(second->chosen, 0);
    // The forced cell is not a stopping point, so one call undoes it together with the free choice
    // that led to it.
    EXPECT_EQ(back_up(active_search()), cell0(3, 2));
}

// Random walks through the search tree: a snapshot before each free choice must come back exactly
// when that choice is backed up, whatever symmetry, limits and contradictions were met.
struct WalkCase {
    const char* name;
    int rows, cols, gens;
    int symmetry;
    int max_on_gen0, max_on_per_col, max_col_width, near_distance, force_on_col;
    int trans_x;
};

TEST(BackUp, RandomWalksRestoreEveryCellAndCounter) {
    const WalkCase cases[] = {
        {"plain p2", 5, 6, 2, SYM_NONE, 0, 0, 0, 0, 0, 0},
        {"mirror-x p1 with limits", 6, 7, 1, SYM_MIRROR_X, 6, 2, 3, 0, 0, 0},
        {"8-fold p2", 7, 7, 2, SYM_EIGHT_FOLD, 0, 0, 0, 0, 0, 0},
        {"mirror-both, gen0 limit", 6, 6, 3, SYM_MIRROR_BOTH, 5, 0, 0, 0, 0, 0},
        {"near distance", 6, 8, 2, SYM_NONE, 0, 0, 0, 2, 0, 0},
        {"width and column", 7, 6, 2, SYM_MIRROR_Y, 0, 3, 2, 0, 3, 0},
        {"rotate-90 moving", 6, 6, 4, SYM_ROTATE_90, 8, 0, 0, 0, 0, 1},
        {"diagonal both p2", 6, 6, 2, SYM_DIAG_BOTH, 0, 2, 0, 1, 0, 0},
    };
    // The fixed seed repeats the same walks in every run. The cases share one generator, so adding
    // or moving a case changes the walks of those after it.
    std::mt19937 rng(2024);
    for (const WalkCase& wc : cases) {
        reset_engine_for_test();
        settings.symmetry = wc.symmetry;
        settings.max_on_gen0 = wc.max_on_gen0;
        settings.max_on_per_col = wc.max_on_per_col;
        settings.max_col_width = wc.max_col_width;
        settings.near_distance = wc.near_distance;
        settings.force_on_col = wc.force_on_col;
        settings.trans_x = wc.trans_x;
        settings.try_impact_first = 0;
        prepare(wc.rows, wc.cols, wc.gens);
        struct Choice {
            EngineSnapshot before;
            Cell* cell;
        };
        std::vector<Choice> choices;
        // Three differences end a case, since one bad undo tends to spoil every later comparison
        // and would flood the output.
        int faults = 0;
        for (int stepno = 0; stepno < 400 && faults < 3; ++stepno) {
            // About three steps in four go deeper. With no choice made yet there is nothing to
            // back up, so the walk has to go forward.
            bool deeper = choices.empty() || rng() % 4 != 0;
            if (deeper) {
                // A null cell means there is nothing left to choose. The step then falls through
                // to the backing-up part below.
                Cell* cell = active_search().choose_next_cell(active_search(), TrialUse::undo).cell;
                if (!cell)
                    deeper = false;
                else {
                    // Taken after the cell is chosen, so that anything choosing moves is already
                    // included. That is why this walk can compare whole snapshots, without the two
                    // helpers above.
                    EngineSnapshot before = snapshot_engine();
                    uint8_t s = rng() % 2 ? ON : OFF;
                    // Propagation runs only when the cell itself was accepted. A failure in either
                    // part has to be undone in the same way, but may leave more or fewer cells
                    // set.
                    bool ok = set_cell(active_search(), cell, s, 1) && propagate(active_search());
                    if (ok) {
                        choices.push_back({before, cell});
                        continue;
                    }
                    // If the cell was refused before anything was recorded, backing up here would
                    // undo the previous choice, which the list still holds, and the two would no
                    // longer match.
                    if (active_search().setting_top > before.setting_top) {
                        EXPECT_EQ(back_up(active_search()), cell) << wc.name;
                    }
                    std::string diff = snapshot_difference(before, snapshot_engine());
                    if (!diff.empty()) {
                        ++faults;
                        ADD_FAILURE() << wc.name << ", failed choice at step " << stepno << ":\n"
                                      << diff;
                    }
                    // A failed choice is not added to the list, as it has already been undone. The
                    // next step may pick the same cell again with the other state.
                    continue;
                }
            }
            // Nothing to choose and nothing to undo, so the walk is over.
            if (choices.empty()) break;
            Choice last = choices.back();
            choices.pop_back();
            // One call must undo the last free choice with everything propagated from it, and must
            // return the very cell that was chosen.
            EXPECT_EQ(back_up(active_search()), last.cell) << wc.name;
            std::string diff = snapshot_difference(last.before, snapshot_engine());
            if (!diff.empty()) {
                ++faults;
                ADD_FAILURE() << wc.name << ", backing up at step " << stepno << ":\n" << diff;
            }
        }
        // The walk usually stops part of the way down, so the remaining choices are undone here,
        // newest first, each against its own snapshot.
        while (!choices.empty() && faults < 3) {
            Choice last = choices.back();
            choices.pop_back();
            EXPECT_EQ(back_up(active_search()), last.cell) << wc.name;
            std::string diff = snapshot_difference(last.before, snapshot_engine());
            if (!diff.empty()) {
                ++faults;
                ADD_FAILURE() << wc.name << ", final backing up:\n" << diff;
            }
        }
    }
}

// Cells whose transition base differs from the one their links and states give, as text.
std::string stale_transition_bases() {
    const Search& s = active_search();
    const SearchSettings& st = s.settings;
    std::string stale;
    // Rows and columns start at 0 and run one past the area, so the border cells are checked too.
    for (int gen = 0; gen < st.gen_count; ++gen)
        for (int col = 0; col <= st.col_count + 1; ++col)
            for (int row = 0; row <= st.row_count + 1; ++row) {
                const Cell* c = s.lookup_table[lookup_index(st, row, col, gen)];
                // The first part works out the index anew from the neighbours and the cell's own
                // state. The second compares pointers: a cell reaches the base of its past through
                // its own copy of the address, which must lead to the same place as the past
                // cell's.
                if (*c->base != transition_index(neighbour_sum(c), c->state, 0) ||
                    (c->past_base != c->past->base))
                    stale += " (" + std::to_string(row) + "," + std::to_string(col) + "," +
                             std::to_string(gen) + ")";
            }
    return stale;
}

struct BaseCase {
    const char* name;
    int rows, cols, gens;
    int symmetry;
    int trans_x, trans_y;
    std::vector<std::string> marks; // generation 0
};

// The transition bases propagation reads stay those of the links through searching, impact
// trials, contradictions and backing up: with symmetry, with a translation, with every ring member
// examined (a mirror across the motion) and with frozen cells, whose rings hold several leaders.
TEST(TransitionBases, StayWhatTheLinksGiveThroughASearch) {
    const BaseCase cases[] = {
        {"glider", 5, 5, 4, SYM_NONE, 1, 1, {}},
        {"mirror along the motion", 7, 6, 3, SYM_MIRROR_X, 0, -1, {}},
        {"mirror across the motion", 6, 6, 2, SYM_MIRROR_X, 1, 0, {}},
        {"frozen cells", 6, 6, 3, SYM_NONE, 0, 0, {"......", ".f....", "...f..", "......"}},
    };
    std::mt19937 rng(11);
    for (const BaseCase& bc : cases) {
        reset_engine_for_test();
        set_box_settings(bc.rows, bc.cols, bc.gens, {0, 0, bc.trans_x, bc.trans_y}, bc.symmetry);
        if (!bc.marks.empty()) mark_grid(bc.marks);
        ASSERT_TRUE(prepare_engine_search()) << bc.name;
        // Without this flag the comparisons below would say nothing about how the bases are kept
        // up to date.
        ASSERT_TRUE(active_search().keep_transition_bases) << bc.name;
        // Checked before the first step, so that a difference found later belongs to the search
        // and not to the preparation.
        ASSERT_EQ(stale_transition_bases(), "") << bc.name << ", prepared";
        for (int step = 0; step < 300; ++step) {
            // Impact trials stay enabled here, unlike in the walks above. Choosing a cell may
            // therefore set and undo others, and the bases have to survive that as well.
            const CellPick pick = active_search().choose_next_cell(active_search(), TrialUse::undo);
            Cell* cell = pick.cell;
            bool more = cell != nullptr;
            // About four steps in five try the suggested first state. One in five backs up, and so
            // does a step that found no cell left to choose.
            if (more && rng() % 5 != 0)
                more = try_state(active_search(), pick.first, cell, 1);
            else
                more = back_up(active_search()) != nullptr;
            // Comes before the exit below, so the state left by the last step is checked too, even
            // when the search has run out.
            ASSERT_EQ(stale_transition_bases(), "") << bc.name << ", step " << step;
            if (!more) break;
        }
        // The call does all the work: each round undoes one free choice, until a null pointer says
        // that none is left.
        while (back_up(active_search()) != nullptr) {
        }
        EXPECT_EQ(stale_transition_bases(), "") << bc.name << ", backed up";
    }
}

// try_state with backing up inside it: after the search below has made and reversed many
// choices, backing up everything returns the cells to the prepared state.
TEST(TryState, BackingUpEverythingReturnsToThePreparedState) {
    reset_engine_for_test();
    settings.symmetry = SYM_MIRROR_X;
    settings.max_on_per_col = 2;
    settings.try_impact_first = 0;
    prepare(6, 6, 2);
    EngineSnapshot prepared = snapshot_engine();
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        Cell* cell = active_search().choose_next_cell(active_search(), TrialUse::undo).cell;
        if (!cell) break;
        // False means that no possibility is left after the backing up inside try_state, so going
        // on would have nothing to search.
        if (!try_state(active_search(), rng() % 2 ? ON : OFF, cell, 1)) break;
    }
    while (back_up(active_search()) != nullptr) {
    }
    // Only the position is left out. The queue position is compared, because backing up with no
    // choice left puts it back to 0.
    EXPECT_EQ(snapshot_difference(without_position(prepared), without_position(snapshot_engine())),
              "");
}

TEST(BackupCommand, CountsBelowOneAndTrailingTextAreRefused) {
    // "2x" and "1 2" begin with a usable count, but the command must refuse the whole text and not
    // act on the number in front.
    for (const char* text : {"0 ", "-3", "abc", "2x", "", "1 2"}) {
        reset_engine_for_test();
        prepare(4, 4, 2);
        // A choice is made first, so that a command wrongly acting on its text would have
        // something to undo and would show up in the comparison.
        ASSERT_TRUE(try_state(active_search(), ON, cell0(1, 1), 1));
        EngineSnapshot before = snapshot_engine();
        EXPECT_EQ(back_up_cells(active_search(), text), "Must back up at least one cell\n") << text;
        EXPECT_EQ(snapshot_difference(before, snapshot_engine()), "") << text;
    }
}

TEST(BackupCommand, BackingUpPastTheFirstChoiceUndoesEverything) {
    reset_engine_for_test();
    settings.try_impact_first = 0;
    prepare(5, 5, 2);
    EngineSnapshot prepared = snapshot_engine();
    // No choice has been made yet, so even a single step runs out at once. The space after the
    // number is accepted, unlike other trailing text.
    EXPECT_EQ(back_up_cells(active_search(), "1 "), "Backed up over all possibilities\n");

    int made = 0;
    while (made < 5) {
        Cell* cell = active_search().choose_next_cell(active_search(), TrialUse::undo).cell;
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(try_state(active_search(), OFF, cell, 1));
        ++made;
    }
    // Twenty steps are asked for but at most five choices exist. The command stops when they run
    // out and says so, leaving the prepared state.
    EXPECT_EQ(back_up_cells(active_search(), "20 "), "Backed up over all possibilities\n");
    EXPECT_EQ(active_search().setting_top, 0);
    EXPECT_EQ(snapshot_difference(without_position(prepared), without_position(snapshot_engine())),
              "");
    // Continuing from here must not report cells that were never decided as an object.
    if (search_loop(active_search()) == RESULT_FOUND) {
        for (int g = 0; g < 2; ++g) {
            for (int c = 1; c <= 5; ++c) {
                for (int r = 1; r <= 5; ++r) {
                    EXPECT_NE(find_cell(active_search(), r, c, g)->state, UNK)
                        << r << "," << c << "," << g;
                }
            }
        }
    }
}

TEST(BackupCommand, OneStepReversesTheLatestChoice) {
    reset_engine_for_test();
    settings.try_impact_first = 0;
    prepare(5, 5, 2);
    Cell* first = active_search().choose_next_cell(active_search(), TrialUse::undo).cell;
    ASSERT_TRUE(try_state(active_search(), OFF, first, 1));
    Cell* second = active_search().choose_next_cell(active_search(), TrialUse::undo).cell;
    ASSERT_TRUE(try_state(active_search(), OFF, second, 1));
    // Cleared so that the messages looked at below can only come from this command.
    reports.clear();
    EXPECT_EQ(back_up_cells(active_search(), " 1 "), "");
    EXPECT_TRUE(reports.messages.empty());
    EXPECT_EQ(first->state, OFF);
    EXPECT_EQ(first->chosen, 1);
    // Reversing is more than undoing: OFF has been tried for the second cell, so it now holds ON
    // as a forced value. The first cell lies below it on the stack and remains a free OFF choice.
    EXPECT_EQ(second->state, ON);
    EXPECT_EQ(second->chosen, 0);
}

} // namespace
