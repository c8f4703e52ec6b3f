// SPDX-License-Identifier: MIT
#include "ui/paste_mode.h"

#include <Qt>

#include <algorithm>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "files/pattern.h"
#include "files/rle.h"
#include "ui/app_context.h"
#include "ui/pattern_commands.h"
#include "ui/toolbar.h"

namespace {

// Holds a pattern as a movable outline until it is placed or dropped. begin_paste_mode stores the
// pattern and its corner in app->paste; moving, turning and mirroring then change only that state
// and ask for a repaint. place_paste hands the result to place_pattern, which writes it into the
// grid, while cancel_paste_mode leaves the grid alone. paste_mode_key maps typed keys to these
// calls as long as the mode is active.
PasteMode& paste_state() {
    return app->paste;
}

void repaint_paste() {
    invalidate_view(false);
}

// Replaces the stored pattern instead of keeping an angle, so turns and flips add up in the order
// they are typed. The corner stays put: a box 3 wide and 1 high becomes 1 wide and 3 high from the
// same corner.
void reorient(Orientation o) {
    paste_state().file.pattern = oriented(paste_state().file.pattern, o);
    repaint_paste();
}

} // namespace

void begin_paste_mode(const PatternFile& file, bool every_generation, int column, int row) {
    paste_state().active = true;
    paste_state().file = file;
    paste_state().every_generation = every_generation;
    paste_state().column = column;
    paste_state().row = row;
    show_status_text(paste_mode_hint());
    repaint_paste();
}

// Tests app first, so it can be asked before the window's context exists; the other functions here
// need app to be set.
bool paste_mode_active() {
    return app && app->paste.active;
}

void cancel_paste_mode() {
    // Without this return, a cancel outside paste mode would wipe whatever the status message
    // says.
    if (!paste_state().active) return;
    paste_state().active = false;
    show_status_text(QString());
    repaint_paste();
}

bool place_paste() {
    if (!paste_state().active) return false;
    // Cleared before the attempt, so the mode is over whether or not the pattern fits. The file
    // stays in the state, and the calls below still read it.
    paste_state().active = false;
    show_status_text(QString());
    const bool placed = search_state.load() == SEARCH_NONE &&
                        place_pattern(paste_state().file, paste_state().column, paste_state().row,
                                      paste_state().every_generation, "Cannot paste the pattern: ");
    repaint_paste();
    if (placed) offer_pattern_rule(paste_state().file.rule);
    return placed;
}

void move_paste_to(int column, int row) {
    // Pointer movement within one cell ends here and causes no repaint.
    if (!paste_state().active || (column == paste_state().column && row == paste_state().row))
        return;
    paste_state().column = column;
    paste_state().row = row;
    repaint_paste();
}

// The keys keep the corner on the area, so that a few presses too many do not lose it.
void move_paste_by(int columns, int rows) {
    // In an area 40 columns wide the corner stays within 0 to 39, so a step right from 39 changes
    // nothing. The inner max keeps the upper bound at 0 or more, as std::clamp requires. Only the
    // corner is held; the rest of the pattern may reach past the edge.
    const int column =
        std::clamp(paste_state().column + columns, 0, std::max(settings.col_count, 1) - 1);
    const int row = std::clamp(paste_state().row + rows, 0, std::max(settings.row_count, 1) - 1);
    move_paste_to(column, row);
}

void rotate_paste(bool clockwise) {
    // Rows grow downwards on the screen, so the box's ROT270 is a clockwise turn there.
    reorient(clockwise ? ORIENT_ROT270 : ORIENT_ROT90);
}

void flip_paste(bool columns) {
    reorient(columns ? ORIENT_FLIP_H : ORIENT_FLIP_V);
}

void paste_outline(int& column, int& row, int& width, int& height) {
    column = paste_state().column;
    row = paste_state().row;
    width = paste_state().file.pattern.width;
    height = paste_state().file.pattern.height;
}

bool paste_cell_on(int x, int y) {
    return pattern_cell(paste_state().file.pattern, x, y) == PAT_ON;
}

bool paste_mode_key(int key, int modifiers, const QString& text) {
    if (!paste_state().active) return false;
    // Shift is not among these modifiers, because many keyboards need it to type > or <.
    const bool plain =
        (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    if (!plain) return false;
    switch (key) {
    case Qt::Key_Escape:
        cancel_paste_mode();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The result is ignored: the key counts as taken even when the pattern could not be
        // placed.
        place_paste();
        return true;
    case Qt::Key_Left:
        move_paste_by(-1, 0);
        return true;
    case Qt::Key_Right:
        move_paste_by(+1, 0);
        return true;
    case Qt::Key_Up:
        move_paste_by(0, -1);
        return true;
    case Qt::Key_Down:
        move_paste_by(0, +1);
        return true;
    default:
        break;
    }
    // Compares the typed text and not the key code, so the keyboard layout does not matter. Case
    // does: a capital X matches nothing here and is swallowed below as a printable character.
    if (text == QStringLiteral(">")) {
        rotate_paste(true);
    } else if (text == QStringLiteral("<")) {
        rotate_paste(false);
    } else if (text == QStringLiteral("x")) {
        flip_paste(true);
    } else if (text == QStringLiteral("y")) {
        flip_paste(false);
    } else if (!text.isEmpty() && text.at(0).isPrint()) {
        return true; // no letter draws under the outline
    } else {
        return false;
    }
    return true;
}

// Display text only; paste_mode_key does not read it, so a key changed there has to be changed
// here and in paste_mode_hint too.
const PasteModeKey PASTE_MODE_KEYS[] = {
    {"Pointer", "the pattern's top left corner follows the cell under it"},
    {"Left click, Enter", "places the pattern where it is shown"},
    {"Esc, Right click", "cancels the paste"},
    {"Left, Right, Up, Down", "moves the pattern a cell"},
    {">, <", "turns the pattern a quarter clockwise, anticlockwise"},
    {"x, y", "mirrors the pattern left-right, top-bottom"},
};
const int PASTE_MODE_KEY_COUNT = sizeof PASTE_MODE_KEYS / sizeof PASTE_MODE_KEYS[0];

QString paste_mode_hint() {
    return QStringLiteral("Pasting: click or Enter places it, Esc cancels; arrows move it, > < "
                          "turn it, x y mirror it");
}
