// SPDX-License-Identifier: MIT
#include "ui/history.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "ui/toolbar.h"
#include "ui/view_api.h"

namespace {

constexpr int GRID_VALUES = MAX_GENS * MAX_COLS * MAX_ROWS;

// One changed value of view_grid, by its index in the flat grid.
struct CellChange {
    uint32_t index;
    uint8_t before;
    uint8_t after;
};

struct Step {
    std::vector<CellChange> cells;
    bool settings_changed = false;
    SearchSettings settings_before{};
    SearchSettings settings_after{};
};

std::deque<Step> undo_steps;
std::vector<Step> redo_steps;
// The grid and settings as the last step left them.
std::vector<uint8_t> noted_grid;
SearchSettings noted_settings{};
bool noted = false;

int* flat_grid() {
    return &view_grid[0][0][0];
}

bool same_edited_settings(const SearchSettings& a, const SearchSettings& b) {
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingInfo& s = setting_table[i];
        if (is_edited_setting(s) && a.*s.field != b.*s.field) return false;
    }
    return a.rule_string == b.rule_string && a.output_file_name == b.output_file_name &&
           a.dump_file_name == b.dump_file_name;
}

void put_edited_settings(const SearchSettings& from) {
    for (int i = 0; i < SETTING_COUNT; ++i) {
        const SettingInfo& s = setting_table[i];
        if (is_edited_setting(s)) settings.*s.field = from.*s.field;
    }
    settings.rule_string = from.rule_string;
    settings.output_file_name = from.output_file_name;
    settings.dump_file_name = from.dump_file_name;
    if (settings.view_gen >= settings.gen_count) settings.view_gen = settings.gen_count - 1;
    derive_wrap_settings(settings);
}

void take_current_as_noted() {
    const int* grid = flat_grid();
    noted_grid.resize(GRID_VALUES);
    for (int i = 0; i < GRID_VALUES; ++i) noted_grid[i] = static_cast<uint8_t>(grid[i]);
    noted_settings = settings;
    noted = true;
}

// Puts one side of a step into the grid and the settings, and shows it.
void apply_step(const Step& step, bool forward) {
    int* grid = flat_grid();
    for (const CellChange& c : step.cells) {
        grid[c.index] = forward ? c.after : c.before;
        noted_grid[c.index] = static_cast<uint8_t>(grid[c.index]);
    }
    if (step.settings_changed) {
        put_edited_settings(forward ? step.settings_after : step.settings_before);
        recompute_view_centre();
        update_view_layout(true, true);
    }
    noted_settings = settings;
    show_generation();
    refresh_status_fields();
    invalidate_view(false);
}

bool editable() {
    apply_pending_view_grid();
    return search_state.load() == SEARCH_NONE;
}

} // namespace

bool is_edited_setting(const SettingInfo& s) {
    return s.access == ACCESS_USER && s.field != &SearchSettings::view_gen;
}

void note_edits() {
    if (!editable()) return;
    if (!noted) {
        take_current_as_noted();
        return;
    }
    Step step;
    const int* grid = flat_grid();
    for (int i = 0; i < GRID_VALUES; ++i)
        if (grid[i] != noted_grid[i])
            step.cells.push_back(
                {static_cast<uint32_t>(i), noted_grid[i], static_cast<uint8_t>(grid[i])});
    if (!same_edited_settings(settings, noted_settings)) {
        step.settings_changed = true;
        step.settings_before = noted_settings;
        step.settings_after = settings;
    }
    if (step.cells.empty() && !step.settings_changed) return;
    take_current_as_noted();
    undo_steps.push_back(std::move(step));
    if (static_cast<int>(undo_steps.size()) > HISTORY_STEPS) undo_steps.pop_front();
    redo_steps.clear();
}

bool undo_edit() {
    note_edits(); // anything edited outside a command is a step of its own first
    if (!can_undo()) return false;
    Step step = std::move(undo_steps.back());
    undo_steps.pop_back();
    apply_step(step, false);
    redo_steps.push_back(std::move(step));
    return true;
}

bool redo_edit() {
    note_edits();
    if (!can_redo()) return false;
    Step step = std::move(redo_steps.back());
    redo_steps.pop_back();
    apply_step(step, true);
    undo_steps.push_back(std::move(step));
    return true;
}

bool can_undo() {
    return search_state.load() == SEARCH_NONE && !undo_steps.empty();
}

bool can_redo() {
    return search_state.load() == SEARCH_NONE && !redo_steps.empty();
}

void clear_edit_history() {
    undo_steps.clear();
    redo_steps.clear();
    noted = false;
    if (editable()) take_current_as_noted();
}
