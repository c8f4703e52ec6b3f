// SPDX-License-Identifier: MIT
// Editing view_grid with the mouse and the letter keys: the selection, symmetric images, the
// frozen marks, and stepping generations with the wheel.
#pragma once

enum GridEvent : int {
    GRID_MOUSE_MOVE,
    GRID_LEFT_DOWN,
    GRID_LEFT_UP,
    GRID_RIGHT_DOWN,
    GRID_CHAR,
};

// An event at (x, y) in view pixels; ch is the typed character for GRID_CHAR.
void handle_grid_input(GridEvent event, char16_t ch, bool shift, int x, int y);
// Removes the selection (and its inverted rectangle) if there is one.
void cancel_selection();
// The images of (c, r) under the current symmetry, the cell itself first, duplicates kept.
int symmetric_images(int c, int r, int columns[8], int rows[8]);
// Makes the frozen marks of the shown generation those of every generation plane.
void normalize_frozen();
// One wheel message of the given signed distance (120 per notch).
void wheel_step(int delta);
