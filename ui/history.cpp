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
#include "ui/app_context.h"
#include "ui/toolbar.h"
#include "ui/view_api.h"

namespace {

using Step = EditHistory::Step;
using CellChange = EditHistory::CellChange;

// Keeps one undo and redo history by comparing the edited grid and settings with a noted copy.
// note_edits turns the differences into a step; undo_edit and redo_edit call it first, then move
// one step between the two stacks while apply_step writes one side of it into view_grid and
// settings. apply_step brings the noted copy along, since the next comparison would otherwise take
// an undo for a new edit and drop the redo steps. Steps are recorded and applied only while
// search_state is SEARCH_NONE.
EditHistory& history() {
    return app->history;
}

// Fields that is_edited_setting rejects are skipped, so a change of view_gen alone makes no step.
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
    // The restored gen_count can be smaller than the one in use: with generation 5 shown and a
    // count of 4 put back, view_gen becomes 3.
    if (settings.view_gen >= settings.gen_count) settings.view_gen = settings.gen_count - 1;
}

void take_current_as_noted() {
    history().noted_grid = view_grid;
    history().noted_settings = settings;
    history().noted = true;
}

// Puts one side of a step into the grid and the settings, and shows it.
void apply_step(const Step& step, bool forward) {
    // The positions in a step were recorded within the noted grid's size, so view_grid must reach
    // that size before they are written.
    grow_grid(view_grid, history().noted_grid.gens, history().noted_grid.cols,
              history().noted_grid.rows, GRID_UNKNOWN);
    for (const CellChange& c : step.cells) {
        view_grid[c.gen][c.col][c.row] = forward ? c.after : c.before;
        history().noted_grid[c.gen][c.col][c.row] = view_grid[c.gen][c.col][c.row];
    }
    if (step.settings_changed) {
        put_edited_settings(forward ? step.settings_after : step.settings_before);
        recompute_view_centre();
        update_view_layout(true, true);
    }
    history().noted_settings = settings;
    show_generation();
    refresh_status_fields();
    invalidate_view(false);
}

// Not a pure test: a pending grid is applied first, so callers compare view_grid after that has
// happened.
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
    // The first call only sets the starting point; with nothing to compare against, it records no
    // step.
    if (!history().noted) {
        take_current_as_noted();
        return;
    }
    Step step;
    // Positions the grid has grown by were free before.
    grow_grid(history().noted_grid, view_grid.gens, view_grid.cols, view_grid.rows, GRID_UNKNOWN);
    for (int g = 0; g < view_grid.gens; ++g)
        for (int c = 0; c < view_grid.cols; ++c) {
            // The grid is indexed by generation, column, row, so these pointers each run down one
            // column.
            const int* now = view_grid[g][c];
            const int* before = history().noted_grid[g][c];
            for (int r = 0; r < view_grid.rows; ++r)
                if (now[r] != before[r])
                    step.cells.push_back(
                        {g, c, r, static_cast<uint8_t>(before[r]), static_cast<uint8_t>(now[r])});
        }
    if (!same_edited_settings(settings, history().noted_settings)) {
        step.settings_changed = true;
        step.settings_before = history().noted_settings;
        step.settings_after = settings;
    }
    if (step.cells.empty() && !step.settings_changed) return;
    take_current_as_noted();
    history().undo_steps.push_back(std::move(step));
    // With 500 steps kept, the 501st pushes out the oldest, which can then no longer be undone.
    if (static_cast<int>(history().undo_steps.size()) > HISTORY_STEPS)
        history().undo_steps.pop_front();
    // Redo steps hold values that followed the old state; applied after a new edit they would mix
    // two lines of changes.
    history().redo_steps.clear();
}

bool undo_edit() {
    note_edits(); // anything edited outside a command is a step of its own first
    if (!can_undo()) return false;
    Step step = std::move(history().undo_steps.back());
    history().undo_steps.pop_back();
    apply_step(step, false);
    // A step holds both its before and after values, so the same object moves to the other stack
    // unchanged.
    history().redo_steps.push_back(std::move(step));
    return true;
}

bool redo_edit() {
    note_edits();
    if (!can_redo()) return false;
    Step step = std::move(history().redo_steps.back());
    history().redo_steps.pop_back();
    apply_step(step, true);
    history().undo_steps.push_back(std::move(step));
    return true;
}

bool can_undo() {
    return search_state.load() == SEARCH_NONE && !history().undo_steps.empty();
}

bool can_redo() {
    return search_state.load() == SEARCH_NONE && !history().redo_steps.empty();
}

void clear_edit_history() {
    history().undo_steps.clear();
    history().redo_steps.clear();
    // If a search exists now, the state is not noted here, and the first note_edits after the
    // search takes the starting point instead.
    history().noted = false;
    if (editable()) take_current_as_noted();
}
