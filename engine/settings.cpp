#include "engine/settings.h"

#include <cstring>

SearchSettings settings;
CellGrid view_grid;
CellGrid initial_grid;
void (*on_settings_reset)() = nullptr;

const uint8_t SYMMETRY_IMAGE_MASKS[SYMMETRY_COUNT] = {0x01, 0x09, 0x81, 0x03, 0x21,
                                                      0x11, 0x99, 0x33, 0x55, 0xff};

bool symmetry_needs_square(int symmetry) {
    if (symmetry < 0 || symmetry >= SYMMETRY_COUNT) return false;
    return (SYMMETRY_IMAGE_MASKS[symmetry] & SQUARE_ONLY_IMAGES) != 0;
}

#define QRV_PARAM(field)                                                                           \
    { #field, &SearchSettings::field }
const IntSetting param_table[PARAM_COUNT] = {
    QRV_PARAM(search_result),
    QRV_PARAM(row_count),
    QRV_PARAM(col_count),
    QRV_PARAM(gen_count),
    QRV_PARAM(wrap_row_shift),
    QRV_PARAM(wrap_col_shift),
    QRV_PARAM(mirror_rows_from_col),
    QRV_PARAM(order_follows_motion),
    QRV_PARAM(reserved_param_8),
    QRV_PARAM(reserved_param_9),
    QRV_PARAM(reserved_param_10),
    QRV_PARAM(wrap_flip_rows),
    QRV_PARAM(wrap_flip_cols),
    QRV_PARAM(wrap_quarter_turn),
    QRV_PARAM(parents_only),
    QRV_PARAM(find_subperiods),
    QRV_PARAM(near_distance),
    QRV_PARAM(max_on_gen0),
    QRV_PARAM(force_on_row),
    QRV_PARAM(force_on_col),
    QRV_PARAM(max_on_per_col),
    QRV_PARAM(max_col_width),
    QRV_PARAM(try_near_first),
    QRV_PARAM(sort_wide),
    QRV_PARAM(sort_all_gens_first),
    QRV_PARAM(sort_middle_first),
    QRV_PARAM(try_on_if_adjacent_on),
    QRV_PARAM(sort_diagonal),
    QRV_PARAM(symmetry),
    QRV_PARAM(trans_rotation),
    QRV_PARAM(trans_flip),
    QRV_PARAM(trans_x),
    QRV_PARAM(trans_y),
    QRV_PARAM(sort_knightship),
    QRV_PARAM(try_impact_first),
    QRV_PARAM(impact_window),
    QRV_PARAM(impact_threshold),
    QRV_PARAM(solutions_found),
    QRV_PARAM(combine_only),
    QRV_PARAM(combining),
    QRV_PARAM(combine_cell_count),
    QRV_PARAM(combine_cells_known),
    QRV_PARAM(combine_cells_open),
};

const IntSetting extra_int_settings[] = {
    QRV_PARAM(impact_prefer_on),
    QRV_PARAM(save_objects),
    QRV_PARAM(save_all_generations),
    QRV_PARAM(stop_on_object),
    QRV_PARAM(stop_each_calculation),
    QRV_PARAM(screen_update_interval),
    QRV_PARAM(dump_interval),
    QRV_PARAM(partial_results_interval),
    QRV_PARAM(view_gen),
};
#undef QRV_PARAM
const int EXTRA_INT_SETTING_COUNT = sizeof(extra_int_settings) / sizeof(extra_int_settings[0]);

const IntSetting* find_int_setting(const char* name) {
    for (const IntSetting& s : param_table)
        if (std::strcmp(s.name, name) == 0) return &s;
    for (const IntSetting& s : extra_int_settings)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

void copy_text(char16_t* dst, int capacity, const char16_t* src) {
    if (capacity <= 0) return;
    int i = 0;
    for (; i < capacity - 1 && src[i] != 0; ++i) dst[i] = src[i];
    dst[i] = 0;
}

void reset_settings_to_defaults() {
    std::memset(&settings, 0, sizeof settings);
    SearchSettings& s = settings;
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
    copy_text(s.output_file_name, FILE_NAME_CHARS, u"output.txt");
    copy_text(s.dump_file_name, FILE_NAME_CHARS, u"dump.qrd");
    copy_text(s.rule_string, RULE_CHARS, u"B3/S23");
    for (auto& plane : view_grid)
        for (auto& column : plane)
            for (int& v : column) v = GRID_UNKNOWN;
    std::memcpy(initial_grid, view_grid, sizeof(CellGrid));
    if (on_settings_reset) on_settings_reset();
}

void derive_wrap_settings() {
    SearchSettings& s = settings;
    s.wrap_col_shift = -s.trans_x;
    s.wrap_row_shift = -s.trans_y;
    s.wrap_quarter_turn = s.trans_rotation % 2;
    s.wrap_flip_rows = s.trans_rotation >= 2 ? 1 : 0;
    s.wrap_flip_cols = ((s.trans_flip == 0 && s.trans_rotation >= 2) ||
                        (s.trans_flip == 1 && s.trans_rotation < 2))
                           ? 1
                           : 0;
}

SquareRepair repair_non_square_settings() {
    SquareRepair repair{false, false};
    if (settings.col_count == settings.row_count) return repair;
    if (symmetry_needs_square(settings.symmetry)) {
        repair.symmetry_changed = true;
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
        settings.trans_rotation -= 1;
    }
    return repair;
}
