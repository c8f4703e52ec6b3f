// SPDX-License-Identifier: MIT
#include "ui/grid_input.h"

#include <cstdint>

#include "control/run_control.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/grid_view.h"
#include "ui/view_api.h"

namespace {

constexpr int EDIT_NONE = -1;
constexpr int EDIT_UNKNOWN_TO_EXCLUDED = 10;
constexpr int EDIT_EXCLUDED_TO_UNKNOWN = 11;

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
                for (int g = 0; g < MAX_GENS; ++g) view_grid[g][cols[i]][rows[i]] = code;
    } else if (code == EDIT_UNKNOWN_TO_EXCLUDED || code == EDIT_EXCLUDED_TO_UNKNOWN) {
        const int from = code == EDIT_UNKNOWN_TO_EXCLUDED ? GRID_UNKNOWN : GRID_EXCLUDED;
        const int to = code == EDIT_UNKNOWN_TO_EXCLUDED ? GRID_EXCLUDED : GRID_UNKNOWN;
        const int g0 = all_generations ? 0 : gen;
        const int g1 = all_generations ? MAX_GENS - 1 : gen;
        for (int i = 0; i < count; ++i)
            for (int g = g0; g <= g1; ++g)
                if (view_grid[g][cols[i]][rows[i]] == from) view_grid[g][cols[i]][rows[i]] = to;
    }
    for (int i = 0; i < count; ++i) repaint_cells(cols[i], rows[i], cols[i], rows[i]);
}

void apply(int code, bool all_generations, int c, int r) {
    const int remembered = app->selection_state;
    cancel_selection();
    if (search_state.load() == SEARCH_NONE) {
        if (remembered == SELECTION_MADE && code >= 0) {
            for (int x = app->selection_left; x <= app->selection_right; ++x)
                for (int y = app->selection_top; y <= app->selection_bottom; ++y)
                    edit_one_cell(x, y, code, all_generations);
        } else if (code >= 0) {
            edit_one_cell(c, r, code, all_generations);
        }
        normalize_frozen();
    }
    // The guides are part of every paint, so the repainted cells show them again.
}

int code_of_character(char16_t ch, bool& all_generations) {
    all_generations = ch >= u'A' && ch <= u'Z';
    switch (ch) {
    case u'S':
    case u's':
        return GRID_ON;
    case u'A':
    case u'a':
        return GRID_OFF;
    case u'C':
    case u'c':
        return GRID_UNKNOWN;
    case u'X':
    case u'x':
        return GRID_EXCLUDED;
    case u'F':
    case u'f':
        all_generations = true;
        return GRID_FROZEN;
    case u'O':
    case u'o':
        return EDIT_UNKNOWN_TO_EXCLUDED;
    case u'I':
    case u'i':
        return EDIT_EXCLUDED_TO_UNKNOWN;
    default:
        return EDIT_NONE;
    }
}

void set_selection_bounds() {
    app->selection_left = std::min(app->anchor_column, app->current_column);
    app->selection_right = std::max(app->anchor_column, app->current_column);
    app->selection_top = std::min(app->anchor_row, app->current_row);
    app->selection_bottom = std::max(app->anchor_row, app->current_row);
}

} // namespace

int symmetric_images(int c, int r, int columns[8], int rows[8]) {
    int s = settings.symmetry;
    if (s < 0 || s >= SYMMETRY_COUNT) s = SYM_NONE;
    const uint8_t mask = SYMMETRY_IMAGE_MASKS[s];
    const int C = settings.col_count;
    const int R = settings.row_count;
    const int image_col[8] = {c, R - 1 - r, r, C - 1 - c, C - 1 - c, r, R - 1 - r, c};
    const int image_row[8] = {r, C - 1 - c, C - 1 - c, r, R - 1 - r, c, c, R - 1 - r};
    int count = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(mask & (1 << bit))) continue;
        // A transform that swaps rows and columns can leave the grid on a non-square area
        // (only a dump file can set such a symmetry); those images are dropped.
        if (image_col[bit] < 0 || image_col[bit] >= MAX_COLS || image_row[bit] < 0 ||
            image_row[bit] >= MAX_ROWS)
            continue;
        columns[count] = image_col[bit];
        rows[count] = image_row[bit];
        ++count;
    }
    return count;
}

void normalize_frozen() {
    const int shown = settings.view_gen;
    for (int c = 0; c < MAX_COLS; ++c)
        for (int r = 0; r < MAX_ROWS; ++r) {
            const bool frozen = view_grid[shown][c][r] == GRID_FROZEN;
            for (int g = 0; g < MAX_GENS; ++g) {
                if (g == shown) continue;
                if (frozen)
                    view_grid[g][c][r] = GRID_FROZEN;
                else if (view_grid[g][c][r] == GRID_FROZEN)
                    view_grid[g][c][r] = GRID_UNKNOWN;
            }
        }
}

void cancel_selection() {
    if (app->selection_state == SELECTION_NONE) return;
    if (app->selection_drawn) {
        repaint_selection();
        app->selection_drawn = 0;
    }
    app->selection_state = SELECTION_NONE;
}

void handle_grid_input(GridEvent event, char16_t ch, bool shift, int x, int y) {
    int c = 0;
    int r = 0;
    if (!cell_at_point(x, y, c, r)) return;
    apply_pending_view_grid();
    switch (event) {
    case GRID_LEFT_DOWN:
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
        if (c == app->anchor_column && r == app->anchor_row) {
            if (app->selection_drawn) repaint_selection();
            app->selection_drawn = 0;
            app->current_column = c;
            app->current_row = r;
            return;
        }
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
            apply(view_grid[settings.view_gen][c][r] == GRID_ON ? GRID_UNKNOWN : GRID_ON, shift, c,
                  r);
            return;
        }
        if (app->selection_state == SELECTION_DRAGGING) {
            app->selection_state = SELECTION_MADE;
            return;
        }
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

void wheel_step(int delta) {
    const int d = static_cast<int16_t>(delta);
    if (d >= 120)
        for (int i = 0; i < d / 120; ++i) step_generation(-1);
    else if (d <= -120)
        for (int i = 0; i < -d / 120; ++i) step_generation(+1);
}
