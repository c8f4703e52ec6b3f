// SPDX-License-Identifier: MIT
// Undo and redo of the edits of the drawn grid and of the settings, as one history. The history
// compares what the user edits (view_grid and the settings the user sets) with the last state it
// noted, so every command and every click or key on the grid becomes one step however it edited.
// Only while no search exists: the search owns view_grid then, and a reset search gives back the
// grid of its Prepare, so the history goes on after it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/settings.h"

struct SettingInfo;

// The history of one session of the window (AppContext::history).
struct EditHistory {
    // One changed value of view_grid, by its position (view_grid only grows, so a position stays).
    struct CellChange {
        int gen;
        int col;
        int row;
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
    CellGrid noted_grid;
    SearchSettings noted_settings{};
    bool noted = false;
};

// The settings a user edits, for the history and for what the window remembers: the integers the
// user sets but the shown generation (viewing is no edit); with them the rule, output and dump
// file names (not the state file's name: opening and saving are no edits).
bool is_edited_setting(const SettingInfo& s);

// Notes the edits made since the last call as one step (nothing when nothing changed); a new
// step drops the steps that could be redone. Nothing while a search exists.
void note_edits();
// Takes back the last step, or does the step taken back last again; false when there is none
// (or a search exists).
bool undo_edit();
bool redo_edit();
bool can_undo();
bool can_redo();
// Forgets every step and takes the current grid and settings as the start (start-up, tests).
void clear_edit_history();
// Steps kept; the oldest go first beyond it.
constexpr int HISTORY_STEPS = 500;
