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

// The letters typed over the grid, lower case: upper case (Shift) writes every generation. The
// grid reads them from here and Help > Keys and mouse lists them from here.
struct GridKey {
    char16_t letter;
    int code;              // a GridValue, or one of the swaps free <-> excluded
    bool every_generation; // in every generation even in lower case
    const char* what;
};
extern const GridKey GRID_KEYS[];
extern const int GRID_KEY_COUNT;

// What the mouse does on the grid (GridView's handlers), for Help > Keys and mouse.
struct MouseAction {
    const char* gesture;
    const char* what;
};
extern const MouseAction MOUSE_ACTIONS[];
extern const int MOUSE_ACTION_COUNT;

// An event at (x, y) in view pixels; ch is the typed character for GRID_CHAR.
void handle_grid_input(GridEvent event, char16_t ch, bool shift, int x, int y);
// Selects the whole search area (Ctrl+A).
void select_all();
// Removes the selection (and its inverted rectangle) if there is one.
void cancel_selection();
// The images of (c, r) under the current symmetry, the cell itself first, duplicates kept.
int symmetric_images(int c, int r, int columns[8], int rows[8]);
// Makes the frozen marks of the shown generation those of every generation plane.
void normalize_frozen();
// One wheel message of the given signed distance (120 per notch).
void wheel_step(int delta);
