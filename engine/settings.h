// SPDX-License-Identifier: MIT
// Every search and output setting, the two cell-mark grids and the symmetry vocabulary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The box of earlier versions, which fixed it at most this large. State files of boxes within it
// are written as those versions wrote them (see files/dump_file.h), and the window's grid starts
// this large, so that drawing beside a small box keeps its marks as it always has.
constexpr int CLASSIC_ROWS = 80;  // rows of the box
constexpr int CLASSIC_COLS = 132; // columns of the box
constexpr int CLASSIC_GENS = 19;  // generations (the period)
constexpr int CLASSIC_SHIFT = 8;  // translation per period, each way
// What the cell record can say: a cell keeps its row, column and generation in 16 bits, with the
// border at row and column count + 1. Memory limits a box long before (see search_memory_bytes).
constexpr int MAX_ROWS = 32766;
constexpr int MAX_COLS = 32766;
constexpr int MAX_GENS = 32767;
constexpr int MAX_SHIFT = 32766; // a move of more than the box leaves nothing to follow

// Values of view_grid / initial_grid. They are stored in dump files, hence the fixed numbers.
enum GridValue : int {
    GRID_OFF = 0,
    GRID_ON = 1,
    GRID_UNKNOWN = 2,
    GRID_EXCLUDED = 3,
    GRID_FROZEN = 4,
};

// The symmetry generation 0 must have; stored in dump files, hence the fixed numbers.
enum SymmetryType : int {
    SYM_NONE = 0,
    SYM_MIRROR_X = 1,
    SYM_MIRROR_Y = 2,
    SYM_DIAG_FORWARD = 3,
    SYM_DIAG_BACKWARD = 4,
    SYM_ORIGIN = 5,
    SYM_MIRROR_BOTH = 6,
    SYM_DIAG_BOTH = 7,
    SYM_ROTATE_90 = 8,
    SYM_EIGHT_FOLD = 9,
};
constexpr int SYMMETRY_COUNT = 10; // symmetry types

// For each symmetry type the set of transforms (one bit each) whose images tie cells together.
extern const uint8_t SYMMETRY_IMAGE_MASKS[SYMMETRY_COUNT];
// Transforms that swap rows and columns: a type using one of them needs a square area.
constexpr uint8_t SQUARE_ONLY_IMAGES = 0x66;
// True when the symmetry type ties rows to columns, so that it needs a square area.
bool symmetry_needs_square(int symmetry);

// Values of search_engine: what finds the objects of a search.
enum SearchEngine : int {
    ENGINE_BACKTRACK = 0, // the backtracking search through the transition table
    ENGINE_SAT = 1,       // a clause-learning SAT solver over the same box (sat/)
    ENGINE_PORTFOLIO = 2, // both at once, the first to answer wins
};
constexpr int ENGINE_COUNT = 3;

// Values of output_format: how found objects are written to the output file.
enum OutputFormat : int {
    OUTPUT_TEXT = 0,  // this program's '*' '.' '?' blocks, each closed by two "." lines
    OUTPUT_RLE = 1,   // RLE blocks with comments on what the object is
    OUTPUT_CELLS = 2, // plaintext blocks with '!' comments
    OUTPUT_JSONL = 3, // one JSON object a line
    OUTPUT_SVG = 4,   // a picture of each object's phases
    OUTPUT_PNG = 5,   // the same picture as a PNG image
    OUTPUT_GIF = 6,   // an animated GIF cycling through each object's phases
};

// Every setting the user asks for, of the search and of its run and output (the user's copy is
// `settings`, a search's is in its record). What the search derives from them and what it counts
// as it goes are apart from them (DerivedSettings, SearchOwnState).
struct SearchSettings {
    int row_count;
    int col_count;
    int gen_count;
    int mirror_rows_from_col;
    int order_follows_motion; // 0 in files written before it existed: the order of those days
    int search_engine;        // a SearchEngine; 0 in files written before it existed
    int parents_only;
    int find_subperiods;
    int near_distance;
    int max_on_gen0;
    int force_on_row;
    int force_on_col;
    int max_on_per_col;
    int max_col_width;
    int try_near_first;
    int sort_wide;
    int sort_all_gens_first;
    int sort_middle_first;
    int try_on_if_adjacent_on;
    int sort_diagonal;
    int symmetry;
    int trans_rotation;
    int trans_flip;
    int trans_x;
    int trans_y;
    int sort_knightship;
    int try_impact_first;
    int impact_window;
    int impact_threshold;
    int combine_only;
    int impact_prefer_on;
    std::string rule_string; // UTF-8, as every text of the engine
    int save_objects;
    std::string output_file_name; // file names are the system's bytes, any length
    int save_all_generations;
    int output_format; // an OutputFormat
    int stop_on_object;
    int stop_each_calculation;
    int screen_update_interval;
    std::string dump_file_name;
    int dump_interval;
    int partial_results_interval;
    int view_gen;
    std::string state_file_name;

    bool operator==(const SearchSettings&) const = default;
};

// What a search derives from the settings at Prepare (the record's `derived`): how the last
// generation wraps onto the first, from the translation and its transform. A state file records
// them, and a loaded search keeps what its file says.
struct DerivedSettings {
    int wrap_row_shift = 0;    // rows the wrap moves a cell back (the translation's -dy)
    int wrap_col_shift = 0;    // columns the wrap moves a cell back (-dx)
    int wrap_flip_rows = 0;    // the wrap mirrors the rows of the columns from this one on (0: no)
    int wrap_flip_cols = 0;    // the wrap mirrors the columns of the rows from this one on (0: no)
    int wrap_quarter_turn = 0; // 1 when the wrap turns the box a quarter

    bool operator==(const DerivedSettings&) const = default;
};

// What a search keeps as its own as it goes: never set by the user, saved with its state (the
// record's `own`; cleared at Prepare).
struct SearchOwnState {
    int search_result = 0;       // a SearchResult (engine/search.h) of the last step
    int solutions_found = 0;     // objects accepted, earlier runs of the search included
    int combining = 0;           // 1 once a first solution has started the combination
    int combine_cell_count = 0;  // cells of the combination (set alike in every solution so far)
    int combine_cells_known = 0; // of them, cells the search has set
    int combine_cells_open = 0;  // of them, cells not (yet) at the combination's value
    int impact_window_avg = 0;   // the impact chooser's averages (shown by the search dialog)
    int impact_avg = 0;
    // The back end that searches now (a SearchEngine): the one the settings ask for at Prepare,
    // until the portfolio's race is decided and the winner goes on alone. A state file records it,
    // so that a loaded search continues on it whatever back end the user has chosen since.
    int back_end = ENGINE_BACKTRACK;

    bool operator==(const SearchOwnState&) const = default;
};

// The settings the user edits (window, command-line tool). The engine never reads them: a search
// works on the copy in its record, made at Prepare.
extern SearchSettings settings;

// What kind of value a setting holds.
enum SettingKind : uint8_t {
    KIND_SIGNED,   // a whole number within its range
    KIND_UNSIGNED, // a count or size, never negative
    KIND_FLAG,     // 0 or 1
    KIND_CHOICE,   // a numbered choice (the tool names the option that chooses by name)
};

// Who gives a setting its value.
enum SettingAccess : uint8_t {
    ACCESS_USER,    // the user: dialogs, --set
    ACCESS_RUN,     // the command-line tool sets it itself from its own options
    ACCESS_DERIVED, // computed from other settings at Prepare
    ACCESS_STATE,   // the search's own state
};

// One integer setting: its name (the field's), where it lives, its range and who sets it.
struct SettingInfo {
    const char* name;
    int SearchSettings::*field;    // what the user asks (ACCESS_USER, ACCESS_RUN); else nullptr
    int DerivedSettings::*derived; // derived at Prepare (ACCESS_DERIVED); else nullptr
    int SearchOwnState::*own;      // the search's own state (ACCESS_STATE); else nullptr
    SettingKind kind;
    int min;
    int max;
    SettingAccess access;
    const char* instead; // the option that sets it (user choices) or what to use instead
};

// Bounds that keep the engine's sums of settings and coordinates inside an int.
constexpr int SETTING_LIMIT = 1000000000;

// Every integer setting, once. (Which of them the state file's parameter line holds, and in what
// order, is the files layer's: files/dump_file.h.)
extern const SettingInfo setting_table[];
extern const int SETTING_COUNT; // entries of setting_table
// The setting of that name; nullptr when there is none.
const SettingInfo* find_setting(const char* name);
// The setting of that field; nullptr when it is not in the table.
const SettingInfo* find_setting(int SearchSettings::*field);
// Where a setting's value is among the parts of a search's settings.
int& setting_place(const SettingInfo& setting, SearchSettings& asked, DerivedSettings& derived,
                   SearchOwnState& own);
int setting_value(const SettingInfo& setting, const SearchSettings& asked,
                  const DerivedSettings& derived, const SearchOwnState& own);
// Whether a value is one the setting may hold as it is.
bool setting_in_range(const SettingInfo& setting, long long value);
// The range of a setting as the messages write it ("1..80").
std::string setting_range_text(const SettingInfo& setting);
// Reads a typed value for a setting: an optional minus sign and decimal digits, nothing else,
// within the setting's range. False with `error` saying why ("'40000' is outside 1..32766"), for
// the caller to put after the name of what was typed; the same words in the window and the tool.
bool read_setting_value(const SettingInfo& setting, std::string_view text, int& value,
                        std::string& error);

// A grid of marks (GridValue) over gens x cols x rows, indexed [generation][column - 1][row - 1]
// as the fixed arrays it replaces were: grid[g] is a generation, grid[g][c] the rows of a column,
// contiguous, so a column can be copied with memcpy.
struct CellGrid {
    int gens = 0;
    int cols = 0;
    int rows = 0;
    std::vector<int> values; // gens * cols * rows marks, generation by generation

    struct Plane {
        int* first;
        int rows;
        int* operator[](int col) const { return first + size_t(col) * size_t(rows); }
    };
    struct ConstPlane {
        const int* first;
        int rows;
        const int* operator[](int col) const { return first + size_t(col) * size_t(rows); }
    };
    Plane operator[](int gen) {
        return {values.data() + size_t(gen) * size_t(cols) * size_t(rows), rows};
    }
    ConstPlane operator[](int gen) const {
        return {values.data() + size_t(gen) * size_t(cols) * size_t(rows), rows};
    }
    bool operator==(const CellGrid&) const = default;
};
// Gives the grid the size gens x cols x rows: marks of positions in both sizes stay, new positions
// get `fill`.
void resize_grid(CellGrid& grid, int gens, int cols, int rows, int fill);
// Grows the grid to at least gens x cols x rows (never shrinks it), new positions `fill`.
void grow_grid(CellGrid& grid, int gens, int cols, int rows, int fill);
// Copies the box gens x cols x rows (clamped to both grids) from one grid into another.
void copy_grid_area(CellGrid& to, const CellGrid& from, int gens, int cols, int rows);
// Grows view_grid to the edited settings' box (new positions free), for a front end that is
// about to draw or read it there; false, leaving it as it is, for a box too large for memory
// (box_fits_memory). Readers of view_grid stay within its own gens, cols and rows.
bool fit_view_grid();
// The grid the window shows and the user draws on; the front ends' own, like settings.
extern CellGrid view_grid;

// Called by the front end whenever the defaults are applied (the view recomputes its centre).
extern void (*on_settings_reset)();

// Every setting at its default (the window's first settings), as a value.
SearchSettings default_search_settings();
// Puts every edited setting and view_grid to their defaults.
void reset_settings_to_defaults();
// The wrap a search of these settings has: from the translation and its transform.
DerivedSettings derive_settings(const SearchSettings& s);

// Warnings due after a change of the area's size, when it is no longer square.
struct SquareRepair {
    bool symmetry_changed; // a square-only symmetry was replaced
    bool rotation_changed; // a quarter turn was taken back
};
// Replaces a square-only symmetry or a quarter turn that a non-square area cannot have (in the
// edited settings).
SquareRepair repair_non_square_settings();
