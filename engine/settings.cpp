// SPDX-License-Identifier: MIT
#include "engine/settings.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

#include "engine/search_state.h"

// Holds the settings being edited and the drawn grid, and describes the integer settings in one
// table so that they can be found, parsed, range-checked and written without code for each field.
// For a value given as text, find_setting yields the table row, read_setting_value parses and
// checks it, and setting_place names the int to write. The grid functions build on one another:
// growing resizes, and resizing copies the overlap of the old and new sizes. Resetting, fitting
// the grid and repairing a box that is not square act on the two globals; the remaining functions
// work on what they are passed, so they serve a search's own record as well.
SearchSettings settings;
CellGrid view_grid;
// Optional hook. The reset calls it last, so it sees the default settings and the cleared grid;
// null skips it.
void (*on_settings_reset)() = nullptr;

// Indexed by the symmetry setting, so the entries must stay in the order of the SYM_ constants.
const uint8_t SYMMETRY_IMAGE_MASKS[SYMMETRY_COUNT] = {0x01, 0x09, 0x81, 0x03, 0x21,
                                                      0x11, 0x99, 0x33, 0x55, 0xff};

// A number outside the table answers false before it is used as an index, so an unchecked setting
// may be passed in.
bool symmetry_needs_square(int symmetry) {
    if (symmetry < 0 || symmetry >= SYMMETRY_COUNT) return false;
    return (SYMMETRY_IMAGE_MASKS[symmetry] & SQUARE_ONLY_IMAGES) != 0;
}

namespace {

constexpr int L = SETTING_LIMIT;
// Combination counters never exceed the cells of the largest search space.
constexpr int CELL_LIMIT = SETTING_LIMIT;
constexpr const char* OWN_STATE = "it is the search's own state";

} // namespace

// The three row macros fill exactly one of the three member pointers and leave the others null;
// setting_place and setting_value pick the record by that. The name is the field's identifier
// turned into text, so renaming a field also changes the name find_setting accepts.
#define QRV_SETTING(field, kind, min, max, access, instead)                                        \
    { #field, &SearchSettings::field, nullptr, nullptr, kind, min, max, access, instead }
#define QRV_DERIVED(field, kind, min, max, instead)                                                \
    { #field, nullptr, &DerivedSettings::field, nullptr, kind, min, max, ACCESS_DERIVED, instead }
#define QRV_OWN_STATE(field, kind, min, max)                                                       \
    { #field, nullptr, nullptr, &SearchOwnState::field, kind, min, max, ACCESS_STATE, OWN_STATE }
// The rows hold pointers to int members, which is why text settings such as rule_string and the
// file names have no row. A new setting needs a row here before the lookup functions can find it.
const SettingInfo setting_table[] = {
    QRV_OWN_STATE(search_result, KIND_SIGNED, 0, 4),
    QRV_SETTING(row_count, KIND_UNSIGNED, 1, MAX_ROWS, ACCESS_USER, "--rows"),
    QRV_SETTING(col_count, KIND_UNSIGNED, 1, MAX_COLS, ACCESS_USER, "--cols"),
    QRV_SETTING(gen_count, KIND_UNSIGNED, 1, MAX_GENS, ACCESS_USER, "--period"),
    QRV_DERIVED(wrap_row_shift, KIND_SIGNED, -MAX_SHIFT, MAX_SHIFT, "it is derived from --dy"),
    QRV_DERIVED(wrap_col_shift, KIND_SIGNED, -MAX_SHIFT, MAX_SHIFT, "it is derived from --dx"),
    QRV_SETTING(mirror_rows_from_col, KIND_SIGNED, -L, L, ACCESS_USER, nullptr),
    QRV_SETTING(order_follows_motion, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(search_engine, KIND_CHOICE, ENGINE_BACKTRACK, ENGINE_COUNT - 1, ACCESS_USER,
                "--engine NAME"),
    QRV_OWN_STATE(back_end, KIND_CHOICE, ENGINE_BACKTRACK, ENGINE_COUNT - 1),
    QRV_DERIVED(wrap_flip_rows, KIND_SIGNED, -L, L, "it is derived from --transform"),
    QRV_DERIVED(wrap_flip_cols, KIND_SIGNED, -L, L, "it is derived from --transform"),
    QRV_DERIVED(wrap_quarter_turn, KIND_FLAG, 0, 1, "it is derived from --transform"),
    QRV_SETTING(parents_only, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(find_subperiods, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    // The limits on generation 0 and the forced row and column: 0 is none (a negative limit
    // would allow no ON cell at all, so it is refused like any value outside the range).
    QRV_SETTING(near_distance, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(max_on_gen0, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(force_on_row, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(force_on_col, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(max_on_per_col, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(max_col_width, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(try_near_first, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(sort_wide, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(sort_all_gens_first, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(sort_middle_first, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(try_on_if_adjacent_on, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(sort_diagonal, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(symmetry, KIND_CHOICE, 0, SYMMETRY_COUNT - 1, ACCESS_USER, "--symmetry NAME"),
    QRV_SETTING(trans_rotation, KIND_CHOICE, 0, 3, ACCESS_USER, "--transform NAME"),
    QRV_SETTING(trans_flip, KIND_CHOICE, 0, 1, ACCESS_USER, "--transform NAME"),
    QRV_SETTING(trans_x, KIND_SIGNED, -MAX_SHIFT, MAX_SHIFT, ACCESS_USER, "--dx"),
    QRV_SETTING(trans_y, KIND_SIGNED, -MAX_SHIFT, MAX_SHIFT, ACCESS_USER, "--dy"),
    QRV_SETTING(sort_knightship, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(try_impact_first, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_SETTING(impact_window, KIND_SIGNED, -L, L, ACCESS_USER, nullptr),
    QRV_SETTING(impact_threshold, KIND_SIGNED, -L, L, ACCESS_USER, nullptr),
    QRV_OWN_STATE(solutions_found, KIND_SIGNED, 0, L),
    QRV_SETTING(combine_only, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_OWN_STATE(combining, KIND_FLAG, 0, 1),
    QRV_OWN_STATE(combine_cell_count, KIND_SIGNED, 0, CELL_LIMIT),
    QRV_OWN_STATE(combine_cells_known, KIND_SIGNED, 0, CELL_LIMIT),
    QRV_OWN_STATE(combine_cells_open, KIND_SIGNED, 0, CELL_LIMIT),
    QRV_SETTING(impact_prefer_on, KIND_FLAG, 0, 1, ACCESS_USER, nullptr),
    QRV_OWN_STATE(impact_window_avg, KIND_SIGNED, INT32_MIN, INT32_MAX),
    QRV_OWN_STATE(impact_avg, KIND_SIGNED, INT32_MIN, INT32_MAX),
    QRV_SETTING(save_objects, KIND_FLAG, 0, 1, ACCESS_RUN,
                "objects are always written (see --output)"),
    QRV_SETTING(save_all_generations, KIND_FLAG, 0, 1, ACCESS_USER, "--all-generations"),
    QRV_SETTING(output_format, KIND_CHOICE, OUTPUT_TEXT, OUTPUT_GIF, ACCESS_RUN, "use --format"),
    QRV_SETTING(stop_on_object, KIND_FLAG, 0, 1, ACCESS_RUN, "use --all or --max-objects"),
    QRV_SETTING(stop_each_calculation, KIND_FLAG, 0, 1, ACCESS_RUN,
                "the tool stops only on objects, limits and signals"),
    QRV_SETTING(screen_update_interval, KIND_UNSIGNED, 0, INT32_MAX, ACCESS_RUN,
                "the tool counts calculations itself"),
    QRV_SETTING(dump_interval, KIND_UNSIGNED, 0, INT32_MAX, ACCESS_RUN,
                "use --dump and --dump-interval"),
    QRV_SETTING(partial_results_interval, KIND_UNSIGNED, 0, L, ACCESS_USER, nullptr),
    QRV_SETTING(view_gen, KIND_UNSIGNED, 0, MAX_GENS - 1, ACCESS_USER, nullptr),
};
#undef QRV_SETTING
#undef QRV_DERIVED
#undef QRV_OWN_STATE
const int SETTING_COUNT = sizeof(setting_table) / sizeof(setting_table[0]);

// Compares the whole name, case included, and returns null when no row has it. The result points
// into the static table, so it stays valid and must not be freed.
const SettingInfo* find_setting(const char* name) {
    for (const SettingInfo& s : setting_table)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

const SettingInfo* find_setting(int SearchSettings::*field) {
    // Rows for derived and own-state values have a null field pointer, so without this test a null
    // argument would match the first of them, search_result.
    if (field == nullptr) return nullptr;
    for (const SettingInfo& s : setting_table)
        if (s.field == field) return &s;
    return nullptr;
}

// Returns a reference into whichever of the three records the row belongs to, so it lives only as
// long as that record. A write through it is not range-checked; check the value first.
int& setting_place(const SettingInfo& setting, SearchSettings& asked, DerivedSettings& derived,
                   SearchOwnState& own) {
    assert((setting.field != nullptr) + (setting.derived != nullptr) + (setting.own != nullptr) ==
           1);
    if (setting.field != nullptr) return asked.*setting.field;
    return setting.derived != nullptr ? derived.*setting.derived : own.*setting.own;
}

int setting_value(const SettingInfo& setting, const SearchSettings& asked,
                  const DerivedSettings& derived, const SearchOwnState& own) {
    assert((setting.field != nullptr) + (setting.derived != nullptr) + (setting.own != nullptr) ==
           1);
    if (setting.field != nullptr) return asked.*setting.field;
    return setting.derived != nullptr ? derived.*setting.derived : own.*setting.own;
}

// Takes a long long so that a number too big for int is compared before it is narrowed. Both ends
// belong to the range.
bool setting_in_range(const SettingInfo& setting, long long value) {
    return value >= setting.min && value <= setting.max;
}

std::string setting_range_text(const SettingInfo& setting) {
    return std::to_string(setting.min) + ".." + std::to_string(setting.max);
}

// Sets value only on success and error only on failure, so a caller can keep its old value when
// the text is refused.
bool read_setting_value(const SettingInfo& setting, std::string_view text, int& value,
                        std::string& error) {
    const std::string quoted = '\'' + std::string(text) + "'";
    // An optional minus sign and decimal digits, nothing else: no plus sign, space or exponent.
    long long number = 0;
    const char* const end = text.data() + text.size();
    const auto [after, ec] = std::from_chars(text.data(), end, number);
    // Parsing must reach the end of the text: 12x stops at the x and is refused here, as is empty
    // text.
    if (ec == std::errc::invalid_argument || after != end) {
        error = quoted + " is not a whole number (" + setting_range_text(setting) + ")";
        return false;
    }
    // A number too long even for long long leaves number at 0, which many ranges allow; testing ec
    // first keeps 99999999999999999999 from being accepted as 0.
    if (ec == std::errc::result_out_of_range || !setting_in_range(setting, number)) {
        error = quoted + " is outside " + setting_range_text(setting);
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

SearchSettings default_search_settings() {
    SearchSettings s{};
    s.row_count = 15;
    s.col_count = 35;
    s.gen_count = 2;
    s.sort_all_gens_first = 1;
    s.try_impact_first = 1;
    s.order_follows_motion = 1;
    s.impact_window = 50;
    s.impact_threshold = 4;
    s.impact_prefer_on = 1;
    s.stop_on_object = 1;
    s.screen_update_interval = 100000;
    s.output_file_name = "output.txt";
    s.dump_file_name = "dump.qrd";
    s.rule_string = "B3/S23";
    return s;
}

void reset_settings_to_defaults() {
    settings = default_search_settings();
    // The grid keeps a size it has grown to (the window's history holds positions in it).
    grow_grid(view_grid, CLASSIC_GENS, CLASSIC_COLS, CLASSIC_ROWS, GRID_UNKNOWN);
    // Growing fills only the new positions and keeps the old marks, so the whole grid is cleared
    // here.
    std::fill(view_grid.values.begin(), view_grid.values.end(), int(GRID_UNKNOWN));
    if (on_settings_reset) on_settings_reset();
}

// Builds the new grid aside, filled, then copies the overlap and moves it in. Going from 35
// columns by 15 rows to 10 by 20 keeps columns 0 to 9 and rows 0 to 14, and rows 15 to 19 get the
// fill; marks beyond the new size are lost. An unchanged size returns at once without filling
// anything. Dimensions must not be negative, as they are converted to size_t.
void resize_grid(CellGrid& grid, int gens, int cols, int rows, int fill) {
    if (grid.gens == gens && grid.cols == cols && grid.rows == rows) return;
    CellGrid sized;
    sized.gens = gens;
    sized.cols = cols;
    sized.rows = rows;
    sized.values.assign(size_t(gens) * size_t(cols) * size_t(rows), fill);
    copy_grid_area(sized, grid, gens, cols, rows);
    grid = std::move(sized);
}

// Each dimension grows on its own and none shrinks: 2 generations of 35 by 15 asked for 1 of 40 by
// 10 becomes 2 of 40 by 15.
void grow_grid(CellGrid& grid, int gens, int cols, int rows, int fill) {
    if (gens <= grid.gens && cols <= grid.cols && rows <= grid.rows) return;
    resize_grid(grid, std::max(gens, grid.gens), std::max(cols, grid.cols),
                std::max(rows, grid.rows), fill);
}

void copy_grid_area(CellGrid& to, const CellGrid& from, int gens, int cols, int rows) {
    // The area is cut to what both grids hold, and a negative size becomes 0, so nothing is read
    // or written outside either. Positions of the target beyond the area keep their values, which
    // is why set_initial_grid fills its grid first.
    gens = std::clamp(std::min(gens, from.gens), 0, to.gens);
    cols = std::clamp(std::min(cols, from.cols), 0, to.cols);
    rows = std::clamp(std::min(rows, from.rows), 0, to.rows);
    for (int g = 0; g < gens; ++g)
        for (int c = 0; c < cols; ++c)
            std::memcpy(to[g][c], from[g][c], sizeof(int) * size_t(rows));
}

bool fit_view_grid() {
    // A box too large for memory leaves the grid as it is: preparing its search says why.
    std::string too_large;
    if (!box_fits_memory(settings, 1, too_large)) return false;
    // The settings may hold numbers outside their ranges, so the sizes are clamped before they
    // become grid dimensions.
    grow_grid(view_grid, std::clamp(settings.gen_count, 0, MAX_GENS),
              std::clamp(settings.col_count, 0, MAX_COLS),
              std::clamp(settings.row_count, 0, MAX_ROWS), GRID_UNKNOWN);
    return true;
}

DerivedSettings derive_settings(const SearchSettings& s) {
    DerivedSettings d;
    // The most negative int has no negation; any value that far out is refused by the set-up.
    d.wrap_col_shift = s.trans_x == INT_MIN ? INT_MAX : -s.trans_x;
    // The wrap undoes the requested shift, hence the opposite sign: trans_y 3 gives -3.
    d.wrap_row_shift = s.trans_y == INT_MIN ? INT_MAX : -s.trans_y;
    // Odd rotations, 1 and 3, contain a quarter turn; 2 and 3 add the row flip below.
    d.wrap_quarter_turn = s.trans_rotation % 2;
    d.wrap_flip_rows = s.trans_rotation >= 2 ? 1 : 0;
    // With the flip as 0 or 1, this is set when exactly one of the flip and a rotation of 2 or
    // more is present. Rotation 2 without a flip flips rows and columns; with a flip the two
    // column flips cancel and only the rows stay flipped.
    d.wrap_flip_cols = ((s.trans_flip == 0 && s.trans_rotation >= 2) ||
                        (s.trans_flip == 1 && s.trans_rotation < 2))
                           ? 1
                           : 0;
    return d;
}

// Changes the global settings in place and reports which of the two it touched. A square box
// returns early with both flags false.
SquareRepair repair_non_square_settings() {
    SquareRepair repair{false, false};
    if (settings.col_count == settings.row_count) return repair;
    if (symmetry_needs_square(settings.symmetry)) {
        repair.symmetry_changed = true;
        // There is no default case: a new symmetry that needs a square box must get a case here,
        // or it would be reported as changed while staying as it was.
        switch (settings.symmetry) {
        case SYM_DIAG_FORWARD:
        case SYM_DIAG_BACKWARD:
            settings.symmetry = SYM_NONE;
            break;
        case SYM_DIAG_BOTH:
        case SYM_ROTATE_90:
            settings.symmetry = SYM_ORIGIN;
            break;
        case SYM_EIGHT_FOLD:
            settings.symmetry = SYM_MIRROR_BOTH;
            break;
        }
    }
    if (settings.trans_rotation == 1 || settings.trans_rotation == 3) {
        repair.rotation_changed = true;
        // Takes away only the quarter turn: 1 becomes 0 and 3 becomes 2, and derive_settings gives
        // the same row and column flips before and after.
        settings.trans_rotation -= 1;
    }
    return repair;
}
