// SPDX-License-Identifier: MIT
// Settings: the defaults, the table of every setting, the wrap derivation and the repair of
// square-only choices when the area stops being square.
#include <gtest/gtest.h>

#include <string>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search_state.h"
#include "engine/settings.h"

namespace {

// Writes off-default values first, so that a reset that skipped them would show. Integers are then
// read through the settings table by name, while strings and the view grid are checked directly.
TEST(Settings, DefaultsAfterReset) {
    settings.row_count = 3;
    settings.trans_x = 5;
    // The indices are generation, column and row, counted from zero, so this marks row 80, column
    // 132 of generation 19. A far cell shows whether the reset clears more than the area in use.
    view_grid[18][131][79] = GRID_ON;
    active_search().initial_grid[0][0][0] = GRID_OFF;
    reset_settings_to_defaults();
    struct Default {
        const char* name;
        int value;
    };
    const Default defaults[] = {
        {"row_count", 15},
        {"col_count", 35},
        {"gen_count", 2},
        {"parents_only", 0},
        {"find_subperiods", 0},
        {"near_distance", 0},
        {"max_on_gen0", 0},
        {"force_on_row", 0},
        {"force_on_col", 0},
        {"max_on_per_col", 0},
        {"max_col_width", 0},
        {"try_near_first", 0},
        {"sort_wide", 0},
        {"sort_all_gens_first", 1},
        {"sort_middle_first", 0},
        {"try_on_if_adjacent_on", 0},
        {"sort_diagonal", 0},
        {"symmetry", 0},
        {"trans_rotation", 0},
        {"trans_flip", 0},
        {"trans_x", 0},
        {"trans_y", 0},
        {"sort_knightship", 0},
        {"try_impact_first", 1},
        {"impact_window", 50},
        {"impact_threshold", 4},
        {"combine_only", 0},
        {"impact_prefer_on", 1},
        {"save_objects", 0},
        {"save_all_generations", 0},
        {"stop_on_object", 1},
        {"stop_each_calculation", 0},
        {"screen_update_interval", 100000},
        {"dump_interval", 0},
        {"partial_results_interval", 0},
        {"view_gen", 0},
    };
    // The ASSERT stops the test before a missing name is dereferenced. Each name listed must also
    // have a non-null field, because applying a null member pointer is undefined; derived and
    // search-state entries therefore can't be added to this list.
    for (const Default& d : defaults) {
        const SettingInfo* s = find_setting(d.name);
        ASSERT_NE(s, nullptr) << d.name;
        EXPECT_EQ(settings.*(s->field), d.value) << d.name;
    }
    // Strings have no entry in the integer table, so they are compared member by member.
    EXPECT_EQ(settings.rule_string, "B3/S23");
    EXPECT_EQ(settings.output_file_name, "output.txt");
    EXPECT_EQ(settings.dump_file_name, "dump.qrd");
    EXPECT_EQ(settings.state_file_name, "");
    // The bounds are read from the grid after the reset, so the scan follows whatever size it has.
    // ASSERT ends the test at the first wrong cell instead of printing a failure for each one.
    for (int g = 0; g < view_grid.gens; ++g) {
        for (int c = 0; c < view_grid.cols; ++c) {
            for (int r = 0; r < view_grid.rows; ++r) {
                ASSERT_EQ(view_grid[g][c][r], GRID_UNKNOWN) << g << "," << c << "," << r;
            }
        }
    }
}

// Each setting lives in one place: what the user asks, what Prepare derives, or the search's own
// state.
TEST(Settings, EveryFieldOfTheTableIsAnIntegerOfTheRecordOnce) {
    // An entry points to its integer through exactly one of field, derived and own. Access can't
    // be both ACCESS_STATE and ACCESS_DERIVED, so own and derived exclude each other, and field
    // must be null exactly when one of them is set. Looking up the name must give this very entry,
    // which also rules out duplicate names.
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingInfo& s = setting_table[i];
        EXPECT_EQ(find_setting(s.name), &s) << s.name;
        EXPECT_EQ(s.own != nullptr, s.access == ACCESS_STATE) << s.name;
        EXPECT_EQ(s.derived != nullptr, s.access == ACCESS_DERIVED) << s.name;
        EXPECT_EQ(s.field == nullptr, s.own != nullptr || s.derived != nullptr) << s.name;
        if (s.field != nullptr) {
            EXPECT_EQ(find_setting(s.field), &s) << s.name;
        }
        // Comparing with earlier entries only covers each pair once. The null checks are needed
        // because entries of the other kinds share a null pointer here without sharing a place.
        for (int j = 0; j < i; ++j) {
            EXPECT_TRUE(s.field == nullptr || setting_table[j].field != s.field) << s.name;
            EXPECT_TRUE(s.derived == nullptr || setting_table[j].derived != s.derived) << s.name;
            EXPECT_TRUE(s.own == nullptr || setting_table[j].own != s.own) << s.name;
        }
        EXPECT_LE(s.min, s.max) << s.name;
    }
    // A value written through the table lands where it is read back, and neither the derived
    // settings nor the search's own state has an integer the table lacks.
    int derived_entries = 0, own_entries = 0;
    for (int i = 0; i < SETTING_COUNT; ++i) {
        derived_entries += setting_table[i].derived != nullptr;
        own_entries += setting_table[i].own != nullptr;
    }
    // The pointers were shown to be distinct above, so a record exactly as large as its number of
    // entries holds nothing else. Adding an integer to either struct without a table entry makes
    // the sizes differ and fails here.
    EXPECT_EQ(sizeof(DerivedSettings), sizeof(int) * size_t(derived_entries));
    EXPECT_EQ(sizeof(SearchOwnState), sizeof(int) * size_t(own_entries));
    SearchSettings asked{};
    DerivedSettings derived{};
    SearchOwnState own{};
    // All values are written before any is read, and each is different. If two entries shared a
    // place, the later write would replace the earlier one and the read would give the wrong
    // number. Local records keep the global settings out of it.
    for (int i = 0; i < SETTING_COUNT; ++i)
        setting_place(setting_table[i], asked, derived, own) = 1000 + i;
    for (int i = 0; i < SETTING_COUNT; ++i)
        EXPECT_EQ(setting_value(setting_table[i], asked, derived, own), 1000 + i)
            << setting_table[i].name;
    // Reads the member by its own name, which the loops above can't do: an entry whose name and
    // pointer disagree would still pass them. Subtracting setting_table gives the entry's index,
    // so an entry at index 40 must hold 1040.
    EXPECT_EQ(derived.wrap_quarter_turn,
              1000 + (find_setting("wrap_quarter_turn") - setting_table));
    EXPECT_EQ(own.combine_cells_open, 1000 + (find_setting("combine_cells_open") - setting_table));
    // Derived and search-state entries have a null field, so the lookup must not match a null
    // argument to the first of them. The cast selects the member-pointer overload, since a bare
    // nullptr would also fit the name overload.
    EXPECT_EQ(find_setting(static_cast<int SearchSettings::*>(nullptr)), nullptr);
    EXPECT_EQ(find_setting("rule_string"), nullptr);
}

// For refused text, stored is only a filler; the test then compares the message instead.
struct TypedCase {
    const char* name;
    const char* typed;
    int stored;        // when read
    const char* error; // nullptr: read
};

// What the window's fields and the tool's options read, at and beyond every kind of range; a
// value is refused, never brought into the range.
TEST(Settings, TypedValuesAreReadWithinTheirRangeOrRefused) {
    // The form of the text is judged before its size. Digits with an optional minus are a whole
    // number however long, so 9223372036854775808, one past the signed 64-bit maximum, is reported
    // as outside the range, while 99999999999999999999x is not a number although its digits
    // overflow first. Leading zeros don't count towards the size: 26 characters ending in 80 read
    // as 80. A plus sign, a space or an exponent is refused.
    const TypedCase cases[] = {
        {"gen_count", "19", 19, nullptr},
        {"gen_count", "40000", 0, "'40000' is outside 1..32767"},
        {"gen_count", "0", 0, "'0' is outside 1..32767"},
        {"row_count", "-5", 0, "'-5' is outside 1..32766"},
        {"row_count", "2147483648", 0, "'2147483648' is outside 1..32766"},
        {"row_count", "9223372036854775808", 0, "'9223372036854775808' is outside 1..32766"},
        {"row_count", "-99999999999999999999999", 0,
         "'-99999999999999999999999' is outside 1..32766"},
        {"row_count", "00000000000000000000000080", 80, nullptr},
        {"col_count", "132", 132, nullptr},
        {"trans_x", "-8", -8, nullptr},
        {"trans_x", "-40000", 0, "'-40000' is outside -32766..32766"},
        {"parents_only", "1", 1, nullptr},
        {"parents_only", "7", 0, "'7' is outside 0..1"},
        {"parents_only", "-1", 0, "'-1' is outside 0..1"},
        {"max_on_gen0", "0", 0, nullptr},
        {"max_on_gen0", "-1", 0, "'-1' is outside 0..1000000000"},
        {"max_col_width", "-2147483648", 0, "'-2147483648' is outside 0..1000000000"},
        {"near_distance", "1000000000", 1000000000, nullptr},
        {"near_distance", "1000000001", 0, "'1000000001' is outside 0..1000000000"},
        {"impact_window", "-1000000000", -1000000000, nullptr},
        {"impact_avg", "-2147483648", INT32_MIN, nullptr},
        {"impact_avg", "2147483648", 0, "'2147483648' is outside -2147483648..2147483647"},
        {"row_count", "", 0, "'' is not a whole number (1..32766)"},
        {"row_count", "-", 0, "'-' is not a whole number (1..32766)"},
        {"row_count", "+5", 0, "'+5' is not a whole number (1..32766)"},
        {"row_count", " 5", 0, "' 5' is not a whole number (1..32766)"},
        {"row_count", "5x", 0, "'5x' is not a whole number (1..32766)"},
        {"row_count", "1e2", 0, "'1e2' is not a whole number (1..32766)"},
        {"row_count", "--5", 0, "'--5' is not a whole number (1..32766)"},
        {"row_count", "99999999999999999999x", 0,
         "'99999999999999999999x' is not a whole number (1..32766)"},
    };
    for (const TypedCase& c : cases) {
        const SettingInfo* s = find_setting(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        // No case expects -12345, so a reader that reports success without storing a value fails
        // the comparison.
        int value = -12345;
        std::string error;
        const bool read = read_setting_value(*s, c.typed, value, error);
        EXPECT_EQ(read, c.error == nullptr) << c.name << " " << c.typed << ": " << error;
        if (read)
            EXPECT_EQ(value, c.stored) << c.name << " " << c.typed;
        else
            EXPECT_EQ(error, c.error) << c.name << " " << c.typed;
    }
}

// The expected table follows three rules: rows flip when rotation is 2 or 3, columns flip when
// exactly one of that and flip holds, and an odd rotation adds a quarter turn. For rotation 3 with
// flip 1, rows flip, the two column flips cancel, and the quarter turn stays.
TEST(Settings, WrapDerivation) {
    struct Case {
        int rotation, flip;
        int flip_rows, flip_cols, quarter;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {2, 0, 1, 1, 0}, {3, 0, 1, 1, 1},
        {0, 1, 0, 1, 0}, {1, 1, 0, 1, 1}, {2, 1, 1, 0, 0}, {3, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        reset_settings_to_defaults();
        settings.trans_rotation = c.rotation;
        settings.trans_flip = c.flip;
        // The derived shifts have the opposite sign: 3 across becomes a column shift of -3, and -2
        // down a row shift of 2. Different sizes and signs make swapped axes or a lost negation
        // visible, and the result must be the same for all eight transforms.
        settings.trans_x = 3;
        settings.trans_y = -2;
        const DerivedSettings d = derive_settings(settings);
        EXPECT_EQ(d.wrap_flip_rows, c.flip_rows) << c.rotation << "," << c.flip;
        EXPECT_EQ(d.wrap_flip_cols, c.flip_cols) << c.rotation << "," << c.flip;
        EXPECT_EQ(d.wrap_quarter_turn, c.quarter) << c.rotation << "," << c.flip;
        EXPECT_EQ(d.wrap_col_shift, -3);
        EXPECT_EQ(d.wrap_row_shift, 2);
    }
}

// Quarter turns and diagonal mirrors exchange rows and columns, so they can't map a non-square
// area onto itself. The repair keeps the part of the choice that still fits and reports what it
// changed.
TEST(Settings, LeavingASquareAreaRepairsSquareOnlyChoices) {
    struct Case {
        int symmetry, rotation, flip;
        int symmetry_after, rotation_after;
        bool symmetry_warning, rotation_warning;
    };
    // Eight-fold symmetry keeps its two straight mirrors. Both diagonals together, or a 90-degree
    // rotation, still contain the half turn and become SYM_ORIGIN; a single diagonal leaves
    // nothing. An odd rotation drops by one, so 3 becomes 2 and 1 becomes 0.
    const Case cases[] = {
        {SYM_EIGHT_FOLD, 0, 0, SYM_MIRROR_BOTH, 0, true, false},
        {SYM_DIAG_FORWARD, 0, 0, SYM_NONE, 0, true, false},
        {SYM_DIAG_BACKWARD, 0, 0, SYM_NONE, 0, true, false},
        {SYM_DIAG_BOTH, 0, 0, SYM_ORIGIN, 0, true, false},
        {SYM_ROTATE_90, 0, 0, SYM_ORIGIN, 0, true, false},
        {SYM_MIRROR_X, 0, 0, SYM_MIRROR_X, 0, false, false},
        {SYM_NONE, 3, 0, SYM_NONE, 2, false, true}, // "Rotate 270" -> "Rotate 180"
        {SYM_NONE, 3, 1, SYM_NONE, 2, false, true}, // "Flip fwd diag" -> "Flip vertical"
        {SYM_NONE, 1, 0, SYM_NONE, 0, false, true},
        {SYM_ROTATE_90, 1, 1, SYM_ORIGIN, 0, true, true},
        {SYM_ORIGIN, 2, 1, SYM_ORIGIN, 2, false, false},
    };
    // Resetting for each case keeps one repair from leaking into the next. At 20 by 21 the sides
    // differ by just one, so a near-square area must count as non-square too.
    for (const Case& c : cases) {
        reset_settings_to_defaults();
        settings.row_count = 20;
        settings.col_count = 21;
        settings.symmetry = c.symmetry;
        settings.trans_rotation = c.rotation;
        settings.trans_flip = c.flip;
        // The repair edits the global settings in place; the returned flags only tell which of the
        // two choices changed. The flip must come through untouched in each case.
        SquareRepair repair = repair_non_square_settings();
        EXPECT_EQ(settings.symmetry, c.symmetry_after) << c.symmetry;
        EXPECT_EQ(settings.trans_rotation, c.rotation_after) << c.rotation;
        EXPECT_EQ(settings.trans_flip, c.flip);
        EXPECT_EQ(repair.symmetry_changed, c.symmetry_warning) << c.symmetry;
        EXPECT_EQ(repair.rotation_changed, c.rotation_warning) << c.rotation;
    }
    // A square area keeps everything.
    reset_settings_to_defaults();
    // Both choices here need a square, so a repair that ignored the area's shape would change
    // them.
    settings.row_count = settings.col_count = 20;
    settings.symmetry = SYM_EIGHT_FOLD;
    settings.trans_rotation = 3;
    SquareRepair repair = repair_non_square_settings();
    EXPECT_FALSE(repair.symmetry_changed || repair.rotation_changed);
    EXPECT_EQ(settings.symmetry, SYM_EIGHT_FOLD);
    EXPECT_EQ(settings.trans_rotation, 3);
}

} // namespace
