// SPDX-License-Identifier: MIT
#include "ui/pattern_commands.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>

#include <algorithm>
#include <vector>

#include "control/pattern_capture.h"
#include "control/run_control.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "files/pattern_marks.h"
#include "files/rle.h"
#include "ui/app_context.h"
#include "ui/grid_input.h"
#include "ui/grid_view.h"
#include "ui/paste_mode.h"
#include "ui/remembered.h"
#include "ui/window_reports.h"

// Carries patterns between the grid and the clipboard or pattern files. Copying cuts a box out of
// view_grid and writes its ON cells as RLE text. Pasting, or opening a file on a given cell, reads
// a PatternFile and starts paste mode, which calls place_pattern later; opening without a cell
// calls it at once. place_pattern does not check for a search itself, so its callers have to. The
// file chooser is reached through this pointer, so another function can stand in for the dialog.
bool (*choose_pattern_file)(std::string& path) = choose_pattern_file_dialog;

namespace {

bool search_exists() {
    return search_state.load() != SEARCH_NONE;
}

// The text goes in as an argument and not as the format, so braces in it, from a path for
// instance, are not taken for placeholders.
void show_error_text(const std::string& text) {
    show_error("{}", text);
}

// The search area in grid coordinates, cut to the grid's storage.
int area_rows() {
    // The setting and the storage can differ, and the smaller one wins: a row_count of 100 over 64
    // stored rows gives 64.
    return std::clamp(settings.row_count, 0, view_grid.rows);
}
int area_cols() {
    return std::clamp(settings.col_count, 0, view_grid.cols);
}
int shown_gen() {
    // Needs at least one stored generation, since std::clamp requires an upper bound not below the
    // lower one.
    return std::clamp(settings.view_gen, 0, view_grid.gens - 1);
}

// The selection, or the whole area, as a box of grid cells.
PatternBox copied_box() {
    if (app->selection_state == SELECTION_MADE) {
        // The uneven bounds make a selection outside the area come out empty. With 10 columns and
        // a selection from 12 to 15, left becomes 10 and right 9, so the width is 0; from -5 to
        // -2, left becomes 0 and right -1, again 0.
        const int left = std::clamp(app->selection_left, 0, area_cols());
        const int top = std::clamp(app->selection_top, 0, area_rows());
        const int right = std::clamp(app->selection_right, -1, area_cols() - 1);
        const int bottom = std::clamp(app->selection_bottom, -1, area_rows() - 1);
        // Both edges belong to the selection, hence the + 1: columns 3 to 7 are 5 wide.
        return {left, top, std::max(right - left + 1, 0), std::max(bottom - top + 1, 0)};
    }
    return {0, 0, area_cols(), area_rows()};
}

// One generation of the box: ON cells live, every other mark dead.
Pattern generation_pattern(int gen, const PatternBox& box) {
    Pattern p = make_pattern(box.width, box.height);
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            if (view_grid[gen][box.x + x][box.y + y] == GRID_ON) set_pattern_cell(p, x, y, PAT_ON);
    return p;
}

void put_on_clipboard(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard (no platform support) the command has no visible effect.
    if (clipboard == nullptr) return;
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

// Where a pasted pattern's corner goes: the selection's corner, the cell under the pointer, or
// the area's first cell.
void paste_corner(int& column, int& row) {
    // A selection wins over the pointer, and its corner is taken as it is, without cutting it to
    // the area.
    if (app->selection_state == SELECTION_MADE) {
        column = app->selection_left;
        row = app->selection_top;
        return;
    }
    // Only a pointer over the visible grid: one over the menu or the list says nothing.
    if (app->view_window->viewport()->rect().contains(pointer_in_view()) &&
        cell_under_pointer(column, row))
        return;
    column = 0;
    row = 0;
}

// The canonical text of a rule text, empty when it cannot be read.
std::string canonical_rule(const std::string& text) {
    // Two spellings that read as the same rule give the same text here, which is what makes the
    // comparison in offer_pattern_rule work. The error and the note are dropped, so an unreadable
    // rule is passed over silently.
    RuleRecord rule;
    std::string error, note;
    if (!read_rule_text(text, rule, error, note)) return std::string();
    return rule_to_text(rule);
}

} // namespace

void offer_pattern_rule(const std::string& rule_text) {
    if (rule_text.empty() || search_exists()) return;
    const std::string theirs = canonical_rule(rule_text);
    // A rule this program cannot search (bounded grids, other families) is no offer to make.
    if (theirs.empty() || theirs == canonical_rule(settings.rule_string)) return;
    const QString text =
        QStringLiteral("The pattern's rule is %1; the search's is %2.\n\nSearch "
                       "with %1?")
            .arg(QString::fromStdString(theirs), QString::fromStdString(settings.rule_string));
    if (!ask_yes_no(app->frame_window, text)) return;
    // Stores the canonical text and not the pattern file's own spelling.
    settings.rule_string = theirs;
    invalidate_view(true);
}

// The marks are all worked out before the first one is written, so a pattern that does not fit
// leaves the grid and the selection as they were. The text in what goes in front of the error
// message.
bool place_pattern(const PatternFile& file, int column, int row, bool every_generation,
                   const std::string& what) {
    MarksPlacement at;
    // MarksPlacement counts rows and columns from 1, the callers from 0: cell (0, 0) goes in as
    // (1, 1), and the loop that writes the marks subtracts the 1 again.
    at.row = row + 1;
    at.col = column + 1;
    at.generation = shown_gen();
    at.every_generation = every_generation;
    // Every plane, as the mouse writes every generation: a longer period keeps the pattern.
    const int gens =
        every_generation ? view_grid.gens : std::clamp(settings.gen_count, 1, view_grid.gens);
    std::vector<PlacedMark> marks;
    std::string error;
    if (!place_pattern_marks(file.pattern, at, area_rows(), area_cols(), gens, marks, error)) {
        show_error_text(what + error);
        return false;
    }
    for (const PlacedMark& m : marks) view_grid[m.gen][m.col - 1][m.row - 1] = m.value;
    // Follows the writes because the marks are set without looking at what was there, so a paste
    // into one generation can overwrite a single plane of a frozen cell.
    normalize_frozen();
    cancel_selection();
    invalidate_view(false);
    return true;
}

void paste_pattern(bool every_generation) {
    if (search_exists()) return;
    apply_pending_view_grid();
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A missing clipboard reads as empty text and so ends in the same message as an empty one.
    const std::string text = clipboard ? clipboard->text().toStdString() : std::string();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        show_error("The clipboard holds no pattern");
        return;
    }
    PatternFile file;
    std::string error;
    if (!read_pattern_text(text, file, error)) {
        show_error_text("The clipboard holds no pattern: " + error);
        return;
    }
    int column = 0, row = 0;
    // Has to come before cancel_selection, because the selection's corner is the first choice for
    // the pattern's place.
    paste_corner(column, row);
    // The pattern follows the pointer until a click or Enter places it (paste_mode.h).
    cancel_selection();
    begin_paste_mode(file, every_generation, column, row);
}

void open_pattern(bool every_generation) {
    if (search_exists()) return;
    std::string path;
    // False means the user chose nothing, which ends the command without a message.
    if (!choose_pattern_file(path)) return;
    // The negative column and row say that no cell was given.
    open_pattern_file(path, every_generation, -1, -1);
}

void open_pattern_file(const std::string& path, bool every_generation, int column, int row) {
    if (search_exists()) return;
    // Noted before column and row are replaced below; afterwards a default of (0, 0) would look
    // like a cell the caller had given.
    const bool given_cell = column >= 0 && row >= 0;
    PatternFile file;
    std::string error;
    if (!read_pattern_file(path, file, error)) {
        show_error_text(error);
        return;
    }
    // Only a file that could be read is remembered, but it is remembered even if the pattern then
    // turns out not to fit.
    add_recent_file(RECENT_PATTERN, QString::fromStdString(path));
    apply_pending_view_grid();
    if (column < 0 || row < 0) {
        // Unlike a paste, this does not ask for the cell under the pointer: the corner is the
        // selection's or the area's first cell.
        column = row = 0;
        if (app->selection_state == SELECTION_MADE) {
            column = app->selection_left;
            row = app->selection_top;
        }
    }
    // A pattern dropped on a cell is shown there in paste mode, to be placed as a paste is.
    if (given_cell) {
        cancel_selection();
        // The rule is not offered here, since place_paste does that once the pattern is down.
        begin_paste_mode(file, every_generation, column, row);
        return;
    }
    if (place_pattern(file, column, row, every_generation,
                      "Cannot place \u201c" + path + "\u201d: "))
        offer_pattern_rule(file.rule);
}

// Reads view_grid as it stands; copy_as_rle applies a pending grid first, and other callers must
// do so themselves if they need it.
std::string shown_generation_rle() {
    BlockText text;
    text.rule = rule_text_for_patterns(search_exists());
    return rle_text(generation_pattern(shown_gen(), copied_box()), text);
}

std::string all_generations_rle() {
    const PatternBox box = copied_box();
    const int gens = std::clamp(settings.gen_count, 1, view_grid.gens);
    const int stride = box.width + ALL_GENERATIONS_GAP;
    // No gap follows the last generation. Three generations of a box 10 wide with a gap of 2, for
    // example, have a stride of 12 and need 3 * 12 - 2 = 34 columns, the last one filling 24 to
    // 33. An empty box is a case of its own, because the formula would leave a pattern made of
    // gaps alone.
    Pattern all =
        make_pattern(box.width == 0 ? 0 : gens * stride - ALL_GENERATIONS_GAP, box.height);
    for (int g = 0; g < gens; ++g) {
        const Pattern one = generation_pattern(g, box);
        for (int y = 0; y < one.height; ++y)
            for (int x = 0; x < one.width; ++x)
                set_pattern_cell(all, g * stride + x, y, pattern_cell(one, x, y));
    }
    BlockText text;
    text.rule = rule_text_for_patterns(search_exists());
    text.comments.push_back("generations 0 to " + std::to_string(gens - 1) + " side by side, " +
                            std::to_string(box.width) + " columns each, " +
                            std::to_string(ALL_GENERATIONS_GAP) + " columns apart");
    return rle_text(all, text);
}

void copy_as_rle() {
    apply_pending_view_grid();
    put_on_clipboard(shown_generation_rle());
}

void copy_all_generations() {
    apply_pending_view_grid();
    put_on_clipboard(all_generations_rle());
}

bool choose_pattern_file_dialog(std::string& path) {
    // Works without app too; the dialog then simply has no parent.
    QFileDialog dialog(app ? app->frame_window : nullptr, QStringLiteral("Open pattern"));
    dialog.setObjectName(QStringLiteral("open_pattern_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = {QStringLiteral("Patterns (*.rle *.cells *.txt)"),
                                 QStringLiteral("All files (*)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    // With no remembered folder the dialog keeps its own default place.
    if (const QString folder = last_folder(); !folder.isEmpty()) dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // Written only after the dialog was accepted, so cancelling leaves the caller's path
    // untouched.
    path = dialog.selectedFiles().first().toStdString();
    return !path.empty();
}
