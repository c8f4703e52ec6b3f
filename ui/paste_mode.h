// SPDX-License-Identifier: MIT
// Paste mode: after Paste the pattern follows the pointer over the grid as an outline until a
// click (or Enter) places it; Esc cancels; `>` and `<` turn it a quarter clockwise and back, `x`
// and `y` mirror it left-right and top-bottom (as Golly's keys do); the arrow keys move it a cell.
#pragma once

#include <QString>

#include "files/rle.h"

// The pattern being pasted in one session of the window (AppContext::paste).
struct PasteMode {
    bool active = false;
    PatternFile file;
    bool every_generation = false;
    int column = 0;
    int row = 0;
    // The left button's release after the click that placed the pattern is no click on the grid.
    bool swallow_left_up = false;
};

// Starts paste mode with the pattern's corner at (column, row), 0-based; replaces one going on.
void begin_paste_mode(const PatternFile& file, bool every_generation, int column, int row);
bool paste_mode_active();
// Ends paste mode without writing anything.
void cancel_paste_mode();
// Writes the pattern where it is shown (see place_pattern) and ends paste mode; the pattern's
// rule is offered afterwards. False when it did not fit (a box said why; paste mode ends too).
bool place_paste();

// The pattern's corner follows the cell under the pointer; the keys move it by whole cells,
// its corner kept on the area.
void move_paste_to(int column, int row);
void move_paste_by(int columns, int rows);
// A quarter turn (clockwise on the screen when true) or a mirror image (columns when true).
void rotate_paste(bool clockwise);
void flip_paste(bool columns);

// Where the outline is, and whether its cell (x, y) of the box is ON (for painting and tests).
void paste_outline(int& column, int& row, int& width, int& height);
bool paste_cell_on(int x, int y);

// A key typed in paste mode: true when paste mode took it (Esc, Enter, the arrows, the rotate
// and flip keys); the others go on to the commands.
bool paste_mode_key(int key, int modifiers, const QString& text);
// The keys and mouse of paste mode, for Help > Keys and mouse (paste_mode_key and the grid's
// mouse handling read the same keys).
struct PasteModeKey {
    const char* keys;
    const char* what;
};
extern const PasteModeKey PASTE_MODE_KEYS[];
extern const int PASTE_MODE_KEY_COUNT;
// What the status message says while pasting.
QString paste_mode_hint();
