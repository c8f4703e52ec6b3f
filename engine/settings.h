// Every search and output setting, the two cell-mark grids and the symmetry vocabulary.
#pragma once

#include <cstdint>

constexpr int MAX_ROWS = 80;
constexpr int MAX_COLS = 132;
constexpr int MAX_GENS = 19;
constexpr int MAX_SHIFT = 8;

// Values of view_grid / initial_grid. They are stored in dump files, hence the fixed numbers.
enum GridValue : int {
    GRID_OFF = 0,
    GRID_ON = 1,
    GRID_UNKNOWN = 2,
    GRID_EXCLUDED = 3,
    GRID_FROZEN = 4,
};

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
constexpr int SYMMETRY_COUNT = 10;

// For each symmetry type the set of transforms (one bit each) whose images tie cells together.
extern const uint8_t SYMMETRY_IMAGE_MASKS[SYMMETRY_COUNT];
// Transforms that swap rows and columns: a type using one of them needs a square area.
constexpr uint8_t SQUARE_ONLY_IMAGES = 0x66;
// True when the symmetry type ties rows to columns, so that it needs a square area.
bool symmetry_needs_square(int symmetry);

constexpr int RULE_CHARS = 100;       // rule text (a MAP rule has 89), the terminator included
constexpr int FILE_NAME_CHARS = 80;   // output and dump file names
constexpr int STATE_FILE_CHARS = 260; // the state file chosen to load or save
constexpr int PARAM_COUNT = 43;       // integers of the dump file's parameter line

struct SearchSettings {
    // The first 43 integers, in the order of the dump file's parameter line.
    int search_result;
    int row_count;
    int col_count;
    int gen_count;
    int wrap_row_shift;
    int wrap_col_shift;
    int mirror_rows_from_col;
    int reserved_param_7;
    int reserved_param_8;
    int reserved_param_9;
    int reserved_param_10;
    int wrap_flip_rows;
    int wrap_flip_cols;
    int wrap_quarter_turn;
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
    int solutions_found;
    int combine_only;
    int combining;
    int combine_cell_count;
    int combine_cells_known;
    int combine_cells_open;

    // Settings outside the parameter line.
    int impact_prefer_on;
    int impact_window_avg;
    int impact_avg;
    char16_t rule_string[RULE_CHARS];
    int save_objects;
    char16_t output_file_name[FILE_NAME_CHARS];
    int save_all_generations;
    int stop_on_object;
    int stop_each_calculation;
    int screen_update_interval;
    char16_t dump_file_name[FILE_NAME_CHARS];
    int dump_interval;
    int partial_results_interval;
    int view_gen;
    char16_t state_file_name[STATE_FILE_CHARS];
};

// The settings the user edits (window, command-line tool). The engine never reads them: a search
// works on the copy in its record, made at Prepare.
extern SearchSettings settings;

// An integer setting reachable by its field name (dump parameters and the command-line tool).
struct IntSetting {
    const char* name;
    int SearchSettings::*field;
};
// The 43 dump parameters in file order; writer and reader both walk this table.
extern const IntSetting param_table[PARAM_COUNT];
// The integer settings outside the parameter line, for tools that set fields by name.
extern const IntSetting extra_int_settings[];
extern const int EXTRA_INT_SETTING_COUNT;
// Finds an integer setting by name in either table; nullptr when there is none.
const IntSetting* find_int_setting(const char* name);

// Grids of marks, indexed [generation][column - 1][row - 1].
using CellGrid = int[MAX_GENS][MAX_COLS][MAX_ROWS];
// The grid the window shows and the user draws on; the front ends' own, like settings.
extern CellGrid view_grid;

// Called by the front end whenever the defaults are applied (the view recomputes its centre).
extern void (*on_settings_reset)();

// Puts every edited setting and view_grid to their defaults.
void reset_settings_to_defaults();
// Computes the wrap fields (P4, P5, P11..P13) from the translation settings.
void derive_wrap_settings(SearchSettings& s);

// Warnings due after a change of the area's size, when it is no longer square.
struct SquareRepair {
    bool symmetry_changed; // a square-only symmetry was replaced
    bool rotation_changed; // a quarter turn was taken back
};
// Replaces a square-only symmetry or a quarter turn that a non-square area cannot have (in the
// edited settings).
SquareRepair repair_non_square_settings();

// Bounded copy of a terminated UTF-16 text; always terminates dst (capacity in characters).
void copy_text(char16_t* dst, int capacity, const char16_t* src);
