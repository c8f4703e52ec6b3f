// SPDX-License-Identifier: MIT
#include "ui/grid_input.h"

#include <cstdint>

#include "control/run_control.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/grid_view.h"
#include "ui/history.h"
#include "ui/paste_mode.h"
#include "ui/view_api.h"

namespace {

// Negative on purpose: apply writes cells just for codes of 0 and above, so this one drops the
// selection and changes no cell through edit_one_cell.
constexpr int EDIT_NONE = -1;
// This code and the next lie outside 0 to 4, the range edit_one_cell stores straight into the
// grid, because they stand for a conditional change and not for a cell state.
constexpr int EDIT_UNKNOWN_TO_EXCLUDED = 10;
constexpr int EDIT_EXCLUDED_TO_UNKNOWN = 11;

// Writes one edit to the cell and to its images under the current symmetry, so a symmetric pattern
// stays symmetric. The caller passes a cell inside the grid.
void edit_one_cell(int x, int y, int code, bool all_generations) {
    int cols[8];
    int rows[8];
    const int count = symmetric_images(x, y, cols, rows);
    const int gen = settings.view_gen;
    if (code >= 0 && code <= 4) {
        view_grid[gen][x][y] = code;
        for (int i = 1; i < count; ++i) view_grid[gen][cols[i]][rows[i]] = view_grid[gen][x][y];
        if (all_generations)
            for (int i = 0; i < count; ++i)
                for (int g = 0; g < view_grid.gens; ++g) view_grid[g][cols[i]][rows[i]] = code;
    } else if (code == EDIT_UNKNOWN_TO_EXCLUDED || code == EDIT_EXCLUDED_TO_UNKNOWN) {
        // Only cells that hold the "from" state change, so o over a rectangle leaves its ON, OFF
        // and frozen cells alone. Each image is tested on its own, and an image listed twice does
        // no harm.
        const int from = code == EDIT_UNKNOWN_TO_EXCLUDED ? GRID_UNKNOWN : GRID_EXCLUDED;
        const int to = code == EDIT_UNKNOWN_TO_EXCLUDED ? GRID_EXCLUDED : GRID_UNKNOWN;
        const int g0 = all_generations ? 0 : gen;
        const int g1 = all_generations ? view_grid.gens - 1 : gen;
        for (int i = 0; i < count; ++i)
            for (int g = g0; g <= g1; ++g)
                if (view_grid[g][cols[i]][rows[i]] == from) view_grid[g][cols[i]][rows[i]] = to;
    }
    for (int i = 0; i < count; ++i) repaint_cells(cols[i], rows[i], cols[i], rows[i]);
}

// The selection is dropped even when a search exists, but cells are written only without one. The
// state is read before cancel_selection resets it; the bounds can be read afterwards because
// cancelling leaves them in place.
void apply(int code, bool all_generations, int c, int r) {
    const int remembered = app->selection_state;
    cancel_selection();
    if (search_state.load() == SEARCH_NONE) {
        if (remembered == SELECTION_MADE && code >= 0) {
            for (int x = app->selection_left; x <= app->selection_right; ++x)
                for (int y = app->selection_top; y <= app->selection_bottom; ++y)
                    edit_one_cell(x, y, code, all_generations);
        } else if (code >= 0) {
            // Also taken when a letter arrives during an unfinished drag: only a completed
            // selection is filled.
            edit_one_cell(c, r, code, all_generations);
        }
        // An edit of the shown generation alone can split a frozen cell. Writing c over one leaves
        // the other generations frozen until this call frees them.
        normalize_frozen();
    }
    // The guides are part of every paint, so the repainted cells show them again.
}

// Upper case means every generation: S gives the code of s with the flag set, while f sets it in
// either case. An unknown character gives EDIT_NONE.
int code_of_character(char16_t ch, bool& all_generations) {
    const bool upper = ch >= u'A' && ch <= u'Z';
    const char16_t lower = upper ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
    for (int i = 0; i < GRID_KEY_COUNT; ++i)
        if (GRID_KEYS[i].letter == lower) {
            all_generations = upper || GRID_KEYS[i].every_generation;
            return GRID_KEYS[i].code;
        }
    all_generations = false;
    return EDIT_NONE;
}

// The drag may run in any direction. Anchor column 5, row 2 and current column 3, row 7 give
// columns 3 to 5 and rows 2 to 7, both ends included.
void set_selection_bounds() {
    app->selection_left = std::min(app->anchor_column, app->current_column);
    app->selection_right = std::max(app->anchor_column, app->current_column);
    app->selection_top = std::min(app->anchor_row, app->current_row);
    app->selection_bottom = std::max(app->anchor_row, app->current_row);
}

} // namespace

// Letters must be lower case here, since code_of_character folds the typed one before it compares.
const GridKey GRID_KEYS[] = {
    {u's', GRID_ON, false, "the cell under the pointer ON"},
    {u'a', GRID_OFF, false, "the cell under the pointer OFF"},
    {u'c', GRID_UNKNOWN, false, "the cell under the pointer free"},
    {u'x', GRID_EXCLUDED, false, "the cell under the pointer excluded from choice"},
    {u'f', GRID_FROZEN, true, "the cell under the pointer frozen (in every generation)"},
    {u'o', EDIT_UNKNOWN_TO_EXCLUDED, false, "a free cell under the pointer excluded"},
    {u'i', EDIT_EXCLUDED_TO_UNKNOWN, false, "an excluded cell under the pointer free"},
};
const int GRID_KEY_COUNT = sizeof GRID_KEYS / sizeof GRID_KEYS[0];

// Text only: the clicks and drags themselves are decided in handle_grid_event, so a change there
// needs its row here changed too.
const MouseAction MOUSE_ACTIONS[] = {
    {"Left click", "a cell ON; on an ON cell: free"},
    {"Right click", "a cell OFF; on an OFF cell: free"},
    {"Shift+Left click, Shift+Right click", "the same in every generation"},
    {"Left drag", "selects a rectangle (the letters then write all of it)"},
    {"Click with a selection", "removes the selection"},
    {"Middle drag", "pans the view"},
    {"Wheel", "previous or next generation"},
    {"Ctrl+Wheel", "zooms about the pointer"},
};
const int MOUSE_ACTION_COUNT = sizeof MOUSE_ACTIONS / sizeof MOUSE_ACTIONS[0];

// Each set bit of the symmetry's mask selects one transform. The results are packed from index 0
// and the count returned, so an index is not a bit number. A cell on an axis can appear more than
// once.
int symmetric_images(int c, int r, int columns[8], int rows[8]) {
    int s = settings.symmetry;
    // An out-of-range symmetry counts as none, which keeps the index inside the mask table.
    if (s < 0 || s >= SYMMETRY_COUNT) s = SYM_NONE;
    const uint8_t mask = SYMMETRY_IMAGE_MASKS[s];
    const int C = settings.col_count;
    const int R = settings.row_count;
    // On 10 by 10, column 2, row 3 has its bit 3 image at column 7, row 3 and its bit 4 image at
    // column 7, row 6. Bits 1, 2, 5 and 6 swap the axes: with 20 columns and 10 rows, bit 5 sends
    // column 15, row 3 to row 15, which is dropped.
    const int image_col[8] = {c, R - 1 - r, r, C - 1 - c, C - 1 - c, r, R - 1 - r, c};
    const int image_row[8] = {r, C - 1 - c, C - 1 - c, r, R - 1 - r, c, c, R - 1 - r};
    int count = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(mask & (1 << bit))) continue;
        // A transform that swaps rows and columns can leave the grid on a non-square area
        // (only a dump file can set such a symmetry); those images are dropped.
        if (image_col[bit] < 0 || image_col[bit] >= view_grid.cols || image_row[bit] < 0 ||
            image_row[bit] >= view_grid.rows)
            continue;
        columns[count] = image_col[bit];
        rows[count] = image_row[bit];
        ++count;
    }
    return count;
}

// Keeps the rule that a cell is frozen in all generations or in none, with the shown generation
// deciding. Thawed cells become unknown; what they held before freezing is not restored.
void normalize_frozen() {
    const int shown = settings.view_gen;
    for (int c = 0; c < view_grid.cols; ++c)
        for (int r = 0; r < view_grid.rows; ++r) {
            const bool frozen = view_grid[shown][c][r] == GRID_FROZEN;
            for (int g = 0; g < view_grid.gens; ++g) {
                if (g == shown) continue;
                if (frozen)
                    view_grid[g][c][r] = GRID_FROZEN;
                else if (view_grid[g][c][r] == GRID_FROZEN)
                    view_grid[g][c][r] = GRID_UNKNOWN;
            }
        }
}

void select_all() {
    cancel_selection();
    app->anchor_column = app->anchor_row = 0;
    // The last index, 29 for 30 columns; a count of 0 still gives index 0 and not -1.
    app->current_column = std::max(settings.col_count, 1) - 1;
    app->current_row = std::max(settings.row_count, 1) - 1;
    set_selection_bounds();
    app->selection_state = SELECTION_MADE;
    app->selection_drawn = 1;
    repaint_selection();
}

// The repaint comes before the state is reset, and only if a rectangle was drawn: a press that has
// not left its cell has none.
void cancel_selection() {
    if (app->selection_state == SELECTION_NONE) return;
    if (app->selection_drawn) {
        repaint_selection();
        app->selection_drawn = 0;
    }
    app->selection_state = SELECTION_NONE;
}

namespace {

void handle_grid_event(GridEvent event, char16_t ch, bool shift, int x, int y) {
    int c = 0;
    int r = 0;
    if (!cell_at_point(x, y, c, r)) return;
    apply_pending_view_grid();
    switch (event) {
    case GRID_LEFT_DOWN:
        // A press on an existing selection may be a dismissal or the start of a new drag. The flag
        // leaves that to the release: on the same cell it only dismisses, elsewhere the new
        // rectangle stands.
        if (app->selection_state != SELECTION_NONE) {
            cancel_selection();
            app->dismiss_click = 1;
        } else {
            app->dismiss_click = 0;
        }
        app->anchor_column = app->current_column = c;
        app->anchor_row = app->current_row = r;
        app->selection_state = SELECTION_DRAGGING;
        return;
    case GRID_MOUSE_MOVE:
        if (app->selection_state != SELECTION_DRAGGING) return;
        if (c == app->current_column && r == app->current_row) return;
        // Back on the anchor the rectangle disappears but the drag goes on, so a release here
        // counts as a click.
        if (c == app->anchor_column && r == app->anchor_row) {
            if (app->selection_drawn) repaint_selection();
            app->selection_drawn = 0;
            app->current_column = c;
            app->current_row = r;
            return;
        }
        // Repainted once with the old bounds and once with the new, so that cells leaving the
        // rectangle are redrawn too.
        if (app->selection_drawn) repaint_selection();
        app->current_column = c;
        app->current_row = r;
        set_selection_bounds();
        app->selection_drawn = 1;
        repaint_selection();
        return;
    case GRID_LEFT_UP:
        if (c == app->anchor_column && r == app->anchor_row) {
            if (app->dismiss_click) {
                app->dismiss_click = 0;
                cancel_selection();
                return;
            }
            app->selection_state = SELECTION_NONE;
            // The shown generation's cell picks the new state, even when shift writes it to every
            // generation. Any state other than ON, OFF included, becomes ON.
            apply(view_grid[settings.view_gen][c][r] == GRID_ON ? GRID_UNKNOWN : GRID_ON, shift, c,
                  r);
            return;
        }
        if (app->selection_state == SELECTION_DRAGGING) {
            app->selection_state = SELECTION_MADE;
            return;
        }
        // A release with no drag under way edits nothing and only drops a selection.
        apply(EDIT_NONE, false, c, r);
        return;
    case GRID_RIGHT_DOWN:
        if (app->selection_state != SELECTION_NONE) {
            cancel_selection();
            return;
        }
        apply(view_grid[settings.view_gen][c][r] == GRID_OFF ? GRID_UNKNOWN : GRID_OFF, shift, c,
              r);
        return;
    case GRID_CHAR: {
        bool all_generations = false;
        const int code = code_of_character(ch, all_generations);
        if (code == EDIT_NONE) return;
        apply(code, all_generations, c, r);
        return;
    }
    }
}

// In paste mode the pointer carries the pattern: a left click places it, a right click cancels,
// and the button's release that follows is no click on the grid.
bool paste_mode_event(GridEvent event, int x, int y) {
    // Tested before paste_mode_active, so the release after a placement is swallowed even if paste
    // mode has ended by then; otherwise it could reach the grid as a click.
    bool& swallow_left_up = app->paste.swallow_left_up;
    if (event == GRID_LEFT_UP && swallow_left_up) {
        swallow_left_up = false;
        return true;
    }
    if (!paste_mode_active()) return false;
    int c = 0, r = 0;
    const bool on_grid = cell_at_point(x, y, c, r);
    switch (event) {
    case GRID_MOUSE_MOVE:
        if (on_grid) move_paste_to(c, r);
        return true;
    case GRID_LEFT_DOWN:
        // Off the grid the pattern is not moved, but the click still goes on to place_paste.
        if (on_grid) move_paste_to(c, r);
        swallow_left_up = true;
        place_paste();
        return true;
    case GRID_RIGHT_DOWN:
        cancel_paste_mode();
        return true;
    // Keys and other releases are consumed too, so no cell is edited while the pattern is carried.
    default:
        return true;
    }
}

} // namespace

void handle_grid_input(GridEvent event, char16_t ch, bool shift, int x, int y) {
    if (!paste_mode_event(event, x, y)) handle_grid_event(event, ch, shift, x, y);
    // Each click and key on the grid is one step of the history.
    if (event != GRID_MOUSE_MOVE) note_edits();
}

// One wheel notch is 120 units. A delta of 240 steps back two generations, -120 steps forward one,
// and 60 does nothing, as remainders are not carried over.
void wheel_step(int delta) {
    const int d = static_cast<int16_t>(delta);
    if (d >= 120)
        for (int i = 0; i < d / 120; ++i) step_generation(-1);
    else if (d <= -120)
        for (int i = 0; i < -d / 120; ++i) step_generation(+1);
}
