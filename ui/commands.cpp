// SPDX-License-Identifier: MIT
#include "ui/commands.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <algorithm>
#include <map>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/dump_file.h"
#include "ui/app_context.h"
#include "ui/clipboard.h"
#include "ui/dialogs.h"
#include "ui/edit_commands.h"
#include "ui/file_dialogs.h"
#include "ui/found_objects.h"
#include "ui/grid_input.h"
#include "ui/grid_view.h"
#include "ui/help_keys.h"
#include "ui/history.h"
#include "ui/paste_mode.h"
#include "ui/pattern_commands.h"
#include "ui/preview.h"
#include "ui/progress.h"
#include "ui/remembered.h"
#include "ui/ship_search_run.h"
#include "ui/toolbar.h"
#include "ui/view_api.h"

namespace {

// The window's choice of how a failed command is shown: a refusal of what was asked in the
// "Error" box, what a file, the marks or the cells held in the "Message" box; an error without a
// text (no file was chosen) shows nothing. True when nothing went wrong.
bool shown_ok(const Error& error) {
    if (error.ok()) return true;
    if (error.message.empty()) return false;
    // The text goes in as an argument of the "{}" format, so braces inside a message are printed
    // as they are and not taken for placeholders.
    if (error.is_refusal())
        show_error("{}", error.message);
    else
        show_message("{}", error.message);
    return false;
}

// Plain int copies of Qt's flags, so that a key and its modifiers can be joined in one table
// entry: Ctrl+O is CTRL | Qt::Key_O.
constexpr int SHIFT = static_cast<int>(Qt::ShiftModifier);
constexpr int CTRL = static_cast<int>(Qt::ControlModifier);
// The modifiers that count when a key press is matched. The others are masked off: Enter on the
// number pad arrives with the keypad flag and would otherwise not equal the bare Qt::Key_Enter of
// the table.
constexpr int MODIFIER_MASK =
    static_cast<int>(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

// One row of the command table, shared by the menu, the keys and the key help. run takes no
// arguments, so a row that needs some wraps its call in a lambda without captures, which converts
// to the plain function pointer.
struct Command {
    int id;
    const char* text; // menu text: mnemonic, then "\t" and the shortcut as shown
    int keys[4];      // key | modifiers, exactly; 0 ends the list
    char16_t typed;   // a typed character that also runs the command, or 0
    void (*run)();
    bool (*grayed)(); // null: always enabled
};

// --- grayed states -------------------------------------------------------------------------------

bool search_exists() {
    // A paused search counts as well: it holds the grid just as a running one does, and the edit
    // commands below leave the cells alone for both.
    return search_state.load() != SEARCH_NONE;
}
bool no_search() {
    return !search_exists();
}
// A paused search that has tried everything: nothing is left to continue, so the commands that
// begin anew (Start, Prepare, Paste, Open pattern) end it first instead of being refused.
bool search_finished() {
    // The state is tested first because a result only counts once the search is paused, and
    // because without a search there is no record to ask.
    if (search_state.load() != SEARCH_PAUSED) return false;
    const int result = active_search().own.search_result;
    return result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START;
}
// A search that can still go on (running, or paused with something left to try).
bool search_goes_on() {
    // run_key_command compares a command's grayed pointer with this very function to decide
    // whether to explain a refusal, so a lambda with the same answer in the table would lose that
    // message.
    return search_exists() && !search_finished();
}
// Does nothing without a search or with one that still has something to try, so the callers need
// no check of their own.
void end_finished_search() {
    if (search_finished()) reset_search();
}
bool not_running() {
    return search_state.load() != SEARCH_RUNNING;
}
// Esc pauses the box search, else stops the spaceship search.
bool nothing_to_stop() {
    return not_running() && !ship_search_running();
}
// Should both searches run, the first Esc pauses the box search and a second one, finding it
// paused, stops the spaceship search.
void pause_or_stop() {
    if (search_state.load() == SEARCH_RUNNING)
        shown_ok(pause_search());
    else
        stop_ship_search();
}
bool not_paused() {
    return search_state.load() != SEARCH_PAUSED;
}
// A selection still being dragged counts as none; only SELECTION_MADE lets the commands on it run.
bool no_selection() {
    return app->selection_state != SELECTION_MADE;
}
bool nothing_to_undo() {
    return !can_undo();
}
bool nothing_to_redo() {
    return !can_redo();
}
bool at_largest_cells() {
    return !can_zoom_in();
}
bool at_smallest_cells() {
    return !can_zoom_out();
}

// --- search and file commands --------------------------------------------------------------------

// The file is chosen before anything changes: a cancelled dialog leaves the search (running,
// paused or none) exactly as it was.
void open_state() {
    // A local copy: settings.state_file_name keeps its old value until a file has been settled on,
    // so a cancelled dialog changes nothing there.
    std::string chosen = settings.state_file_name;
    if (!app->commands.given_file.isEmpty()) {
        // open_file_without_dialog sets given_file for the length of one command; it then takes
        // the place of the dialog's answer.
        chosen = app->commands.given_file.toStdString();
        add_recent_file(RECENT_STATE, app->commands.given_file);
    } else if (!choose_load_file(chosen)) {
        return;
    }
    // The old search goes before the file is read, so it is gone even when the file then fails to
    // load.
    if (search_exists()) reset_search();
    settings.state_file_name = chosen;
    const bool loaded = shown_ok(prepare_search(true));
    // A failed load keeps the list of found objects. The view is redrawn in both cases, because
    // the reset above may already have changed what it shows.
    if (loaded) clear_found_objects();
    invalidate_view(true);
    if (loaded) show_generation();
}

// Saves from whatever state the search is in and goes back to it: without a search one is prepared
// just for the save and reset afterwards, a paused one is saved as it stands, a running one is
// paused, saved and started again.
void save_state() {
    switch (search_state.load()) {
    case SEARCH_NONE:
        if (!shown_ok(prepare_search(false))) return;
        shown_ok(save_search_state());
        reset_search();
        break;
    case SEARCH_PAUSED:
        shown_ok(save_search_state());
        break;
    default:
        // The answers of shown_ok are not used here: the search is started again even when the
        // save failed or its dialog was cancelled.
        shown_ok(pause_search());
        shown_ok(save_search_state());
        shown_ok(start_search());
        break;
    }
}

void start() {
    end_finished_search();
    // The list of found objects is cleared only after the settings were accepted, so a refused
    // start keeps the objects of the last search.
    if (!shown_ok(prepare_search(false))) return;
    clear_found_objects();
    shown_ok(start_search());
}

// Enter, as in Golly: starts a search, pauses a running one, continues a paused one (a finished
// one starts over).
void start_or_pause() {
    switch (search_state.load()) {
    case SEARCH_RUNNING:
        shown_ok(pause_search());
        break;
    case SEARCH_PAUSED:
        if (search_finished())
            start();
        else
            shown_ok(start_search());
        break;
    default:
        start();
        break;
    }
}

// Delete, as in Golly: the selection's cells of the shown generation become free.
void clear_selection_cells() {
    if (search_exists() || app->selection_state != SELECTION_MADE) return;
    // The shown generation is brought into 0..gens-1, and the loops clip the selection to the
    // grid, since it may reach beyond the edges: with left = -2 and right = 3, columns 0 to 3 are
    // freed.
    const int g = std::clamp(settings.view_gen, 0, view_grid.gens - 1);
    for (int c = std::max(app->selection_left, 0); c <= app->selection_right && c < view_grid.cols;
         ++c)
        for (int r = std::max(app->selection_top, 0);
             r <= app->selection_bottom && r < view_grid.rows; ++r)
            view_grid[g][c][r] = GRID_UNKNOWN;
    normalize_frozen();
    invalidate_view(true);
}

// Whether the last "Save state" dialog was accepted (write_dump does not say).
bool choose_and_note(std::string& name) {
    // Takes the place of choose_save_file while save_before_close runs: it passes the call on to
    // the chooser kept in plain_chooser and notes the answer. Without a chooser it answers false,
    // like a cancelled dialog.
    CommandsSession& c = app->commands;
    c.save_file_chosen = c.plain_chooser && c.plain_chooser(name);
    return c.save_file_chosen;
}

// Saves a search in progress before closing; false when the user cancelled the file dialog (the
// search then goes on as it was).
bool save_before_close() {
    // Noted before the pause, so that a cancelled save restarts only a search that was running;
    // one the user had paused stays paused.
    const bool was_running = search_state.load() == SEARCH_RUNNING;
    if (was_running) shown_ok(pause_search());
    // A search that ended meanwhile without objects has nothing left to save.
    if (search_state.load() == SEARCH_NONE) return true;
    CommandsSession& c = app->commands;
    // The global chooser is swapped for the length of this one save and put back right after it.
    // Left in place, choose_and_note would be stored as its own plain_chooser at the next close
    // and call itself without end.
    c.plain_chooser = choose_save_file;
    choose_save_file = choose_and_note;
    // Cleared first, or the answer of an earlier save would count when this one ends before it
    // asks for a name.
    c.save_file_chosen = false;
    shown_ok(save_search_state());
    choose_save_file = c.plain_chooser;
    if (!c.save_file_chosen && was_running && search_state.load() == SEARCH_PAUSED)
        shown_ok(start_search());
    return c.save_file_chosen;
}

// The steps of start without the call of start_search; here too the list is cleared only when the
// search could be prepared.
void prepare() {
    end_finished_search();
    if (shown_ok(prepare_search(false))) clear_found_objects();
}

// The count is handed on as text, "1 " or "20 " from the table. A running search is paused first
// and stays paused afterwards.
void back_up(const char* count) {
    if (search_state.load() == SEARCH_RUNNING) shown_ok(pause_search());
    // Asked again after the pause, because the search may have ended by itself in the meantime or
    // the pause may have failed; then there is nothing to back up.
    if (search_state.load() != SEARCH_PAUSED) return;
    const std::string said = back_up_cells(active_search(), count);
    if (!said.empty()) show_message("{}", said);
}

// The search is paused before its record is changed, so that the search thread is not at work on
// it at the same time; it stays paused afterwards.
void clear_combination() {
    if (!search_exists()) return;
    if (search_state.load() == SEARCH_RUNNING) shown_ok(pause_search());
    active_search().own.combining = 0;
}

// --- edit commands -------------------------------------------------------------------------------

EditRegion edit_region() {
    // The region is left, top, right, bottom with both ends included. Without a finished selection
    // it is the whole grid: 30 columns and 20 rows give {0, 0, 29, 19}.
    if (app->selection_state == SELECTION_MADE)
        return {app->selection_left, app->selection_top, app->selection_right,
                app->selection_bottom};
    return {0, 0, settings.col_count - 1, settings.row_count - 1};
}

bool selection_made() {
    return app->selection_state == SELECTION_MADE;
}

// The steps dg, dc and dr count generations, columns and rows, so Shift+Up passes dr = -1. With
// all the range is 0 to gens - 1, otherwise first and last are both the shown generation. While a
// search exists the cells stay as they are and only the redraw is done.
void shift(bool all, int dg, int dc, int dr) {
    if (!search_exists()) {
        const int g0 = all ? 0 : settings.view_gen;
        const int g1 = all ? view_grid.gens - 1 : settings.view_gen;
        shift_region(edit_region(), g0, g1, dg, dc, dr);
    }
    invalidate_view(selection_made());
}

// Cells move from one generation to another, so the range covers all of them whichever is shown;
// dg is -1 towards the past and +1 towards the future, and columns and rows stay put.
void shift_in_time(int dg) {
    if (!search_exists()) shift_region(edit_region(), 0, settings.gen_count - 1, dg, 0, 0);
    invalidate_view(selection_made());
}

// The flag columns picks flip_columns, used by the Horizontal commands, or flip_rows, used by the
// Vertical ones. The generations are chosen as in shift.
void flip(bool all, bool columns) {
    if (!search_exists()) {
        const int g0 = all ? 0 : settings.view_gen;
        const int g1 = all ? view_grid.gens - 1 : settings.view_gen;
        if (columns)
            flip_columns(edit_region(), g0, g1);
        else
            flip_rows(edit_region(), g0, g1);
    }
    invalidate_view(selection_made());
}

// Works on the same region and generations as shift and flip; how a region that is not square is
// treated is up to transpose_region.
void transpose(bool all) {
    if (!search_exists()) {
        const int g0 = all ? 0 : settings.view_gen;
        const int g1 = all ? view_grid.gens - 1 : settings.view_gen;
        transpose_region(edit_region(), g0, g1);
    }
    invalidate_view(selection_made());
}

// Clears the whole shown generation whatever is selected, unlike Delete, which frees the selected
// cells alone. The selection is dropped even when a search keeps the cells from being cleared.
void clear_generation() {
    if (!search_exists()) clear_planes(settings.view_gen, settings.view_gen);
    invalidate_view(false);
    cancel_selection();
}

void clear_all_generations() {
    if (!search_exists()) {
        clear_planes(0, view_grid.gens - 1);
        // Here the selection goes only together with the cells: while a search exists both stay.
        cancel_selection();
    }
    invalidate_view(false);
}

// The parent window of the dialogs. The table calls it when a command runs; at the time the table
// itself is set up app is still null.
QWidget* owner() {
    return app->frame_window;
}

// --- the table -----------------------------------------------------------------------------------

const Command COMMANDS[] = {
    {CMD_ABOUT, "&About...", {}, 0, [] { run_about_dialog(owner()); }, nullptr},
    {CMD_EXIT, "E&xit", {}, 0, [] { app->frame_window->close(); }, nullptr},
    {CMD_SYMMETRY,
     "S&ymmetry...\tF4",
     {Qt::Key_F4},
     0,
     [] { run_symmetry_dialog(owner()); },
     nullptr},
    {CMD_TRANSLATION,
     "&Translation...\tF5",
     {Qt::Key_F5},
     0,
     [] { run_translation_dialog(owner()); },
     nullptr},
    {CMD_PERIOD, "&Period...\tF3", {Qt::Key_F3}, 0, [] { run_period_dialog(owner()); }, nullptr},
    {CMD_SEARCH_SETTINGS,
     "&Search settings...\tF6",
     {Qt::Key_F6},
     0,
     [] { run_search_settings_dialog(owner()); },
     nullptr},
    {CMD_ROWS,
     "&Rows and Columns...\tF2",
     {Qt::Key_F2},
     0,
     [] { run_rows_dialog(owner()); },
     nullptr},
    {CMD_OUTPUT_SETTINGS,
     "&Output settings...\tF7",
     {Qt::Key_F7},
     0,
     [] { run_output_settings_dialog(owner()); },
     nullptr},
    {CMD_OPEN_STATE,
     "&Open state...\tCtrl+O",
     {CTRL | Qt::Key_O, Qt::Key_L},
     0,
     open_state,
     nullptr},
    {CMD_SAVE_STATE,
     "&Save state...\tCtrl+S",
     {CTRL | Qt::Key_S, Qt::Key_D},
     0,
     save_state,
     nullptr},
    {CMD_START, "&Start\tCtrl+G", {CTRL | Qt::Key_G}, 0, start, search_goes_on},
    {CMD_PAUSE, "&Pause\tEsc", {Qt::Key_Escape}, 0, pause_or_stop, nothing_to_stop},
    // The list of found objects belongs to the search: a reset search takes it along.
    {CMD_RESET,
     "&Reset\tCtrl+R",
     {CTRL | Qt::Key_R},
     0,
     [] {
         // The search goes first and its list after it. open_state and start clear the list as
         // well, but only once the new search has been prepared.
         reset_search();
         clear_found_objects();
     },
     no_search},
    {CMD_CONTINUE,
     "&Continue\tSpace",
     {Qt::Key_Space},
     0,
     [] { shown_ok(start_search()); },
     not_paused},
    {CMD_BACKUP, "&Backup\tB", {Qt::Key_B}, 0, [] { back_up("1 "); }, no_search},
    {CMD_CLEAR_ALL,
     "&All generations\tCtrl+Shift+Del",
     {CTRL | SHIFT | Qt::Key_Delete},
     0,
     clear_all_generations,
     nullptr},
    {CMD_CLEAR_GENERATION,
     "&Generation\tCtrl+Del",
     {CTRL | Qt::Key_Delete},
     0,
     clear_generation,
     nullptr},
    {CMD_NEXT_GENERATION,
     "&Next generation\tPgDn",
     {Qt::Key_PageDown, Qt::Key_Right, Qt::Key_N},
     u'.',
     [] { step_generation(+1); },
     nullptr},
    {CMD_PREVIOUS_GENERATION,
     "&Previous generation\tPgUp",
     {Qt::Key_PageUp, Qt::Key_Left, Qt::Key_P},
     u',',
     [] { step_generation(-1); },
     nullptr},
    {CMD_COPY, "&Copy\tCtrl+C", {CTRL | Qt::Key_C}, 0, copy_to_clipboard, nullptr},
    {CMD_BACKUP_20, "Backup 20\tY", {Qt::Key_Y}, 0, [] { back_up("20 "); }, no_search},
    {CMD_COPY_RESULT, "Copy result", {}, 0, [] { adopt_result(false); }, no_search},
    {CMD_SHIFT_UP,
     "&Up\tShift+Up",
     {SHIFT | Qt::Key_Up},
     0,
     [] { shift(false, 0, 0, -1); },
     nullptr},
    {CMD_SHIFT_DOWN,
     "&Down\tShift+Down",
     {SHIFT | Qt::Key_Down},
     0,
     [] { shift(false, 0, 0, +1); },
     nullptr},
    {CMD_SHIFT_RIGHT,
     "&Right\tShift+Right",
     {SHIFT | Qt::Key_Right},
     0,
     [] { shift(false, 0, +1, 0); },
     nullptr},
    {CMD_SHIFT_LEFT,
     "&Left\tShift+Left",
     {SHIFT | Qt::Key_Left},
     0,
     [] { shift(false, 0, -1, 0); },
     nullptr},
    {CMD_SHIFT_ALL_UP,
     "&Up\tCtrl+Shift+Up",
     {CTRL | SHIFT | Qt::Key_Up},
     0,
     [] { shift(true, 0, 0, -1); },
     nullptr},
    {CMD_SHIFT_ALL_DOWN,
     "&Down\tCtrl+Shift+Down",
     {CTRL | SHIFT | Qt::Key_Down},
     0,
     [] { shift(true, 0, 0, +1); },
     nullptr},
    {CMD_SHIFT_ALL_LEFT,
     "&Left\tCtrl+Shift+Left",
     {CTRL | SHIFT | Qt::Key_Left},
     0,
     [] { shift(true, 0, -1, 0); },
     nullptr},
    {CMD_SHIFT_ALL_RIGHT,
     "&Right\tCtrl+Shift+Right",
     {CTRL | SHIFT | Qt::Key_Right},
     0,
     [] { shift(true, 0, +1, 0); },
     nullptr},
    {CMD_SHIFT_TO_PAST,
     "To &past\tCtrl+Shift+PgUp",
     {CTRL | SHIFT | Qt::Key_PageUp},
     0,
     [] { shift_in_time(-1); },
     nullptr},
    {CMD_SHIFT_TO_FUTURE,
     "To &future\tCtrl+Shift+PgDn",
     {CTRL | SHIFT | Qt::Key_PageDown},
     0,
     [] { shift_in_time(+1); },
     nullptr},
    {CMD_PREPARE, "Pr&epare\tCtrl+P", {CTRL | Qt::Key_P}, 0, prepare, search_goes_on},
    {CMD_COPY_COMBINATION, "Copy combination", {}, 0, [] { adopt_result(true); }, no_search},
    {CMD_CLEAR_COMBINATION, "Clear combination", {}, 0, clear_combination, no_search},
    {CMD_TRANSPOSE_GENERATION,
     "&Generation\tCtrl+T",
     {CTRL | Qt::Key_T},
     0,
     [] { transpose(false); },
     nullptr},
    {CMD_TRANSPOSE_ALL,
     "&All generations\tCtrl+Shift+T",
     {CTRL | SHIFT | Qt::Key_T},
     0,
     [] { transpose(true); },
     nullptr},
    {CMD_FLIP_HORIZONTAL,
     "&Horizontal\tCtrl+H",
     {CTRL | Qt::Key_H},
     0,
     [] { flip(false, true); },
     nullptr},
    {CMD_FLIP_VERTICAL,
     "&Vertical\tCtrl+E",
     {CTRL | Qt::Key_E},
     0,
     [] { flip(false, false); },
     nullptr},
    {CMD_FLIP_ALL_HORIZONTAL,
     "&Horizontal\tCtrl+Shift+H",
     {CTRL | SHIFT | Qt::Key_H},
     0,
     [] { flip(true, true); },
     nullptr},
    {CMD_FLIP_ALL_VERTICAL,
     "&Vertical\tCtrl+Shift+E",
     {CTRL | SHIFT | Qt::Key_E},
     0,
     [] { flip(true, false); },
     nullptr},
    {CMD_HIDE_SELECTION,
     "&Hide selection\tBackspace",
     {Qt::Key_Backspace},
     0,
     cancel_selection,
     no_selection},
    // Ctrl++ is typed with Shift on most layouts, and Ctrl+= is the same key without it.
    {CMD_ZOOM_IN,
     "Zoom &in\tCtrl++",
     {CTRL | Qt::Key_Plus, CTRL | SHIFT | Qt::Key_Plus, CTRL | Qt::Key_Equal},
     u']', // Golly's key
     [] { zoom_at_centre(+1); },
     at_largest_cells},
    {CMD_ZOOM_OUT,
     "Zoom &out\tCtrl+-",
     {CTRL | Qt::Key_Minus},
     u'[', // Golly's key
     [] { zoom_at_centre(-1); },
     at_smallest_cells},
    {CMD_ZOOM_FIT, "&Fit\tCtrl+0", {CTRL | Qt::Key_0}, 0, zoom_to_fit, nullptr},
    {CMD_PASTE,
     "&Paste\tCtrl+V",
     {CTRL | Qt::Key_V},
     0,
     [] {
         // The grayed test has already turned away a search that goes on, so after this line the
         // paste meets no search at all.
         end_finished_search();
         paste_pattern(false);
     },
     search_goes_on},
    {CMD_PASTE_ALL,
     "Paste to all &generations\tCtrl+Shift+V",
     {CTRL | SHIFT | Qt::Key_V},
     0,
     [] {
         end_finished_search();
         paste_pattern(true);
     },
     search_goes_on},
    {CMD_OPEN_PATTERN,
     "Open &pattern...\tCtrl+Shift+O",
     {CTRL | SHIFT | Qt::Key_O},
     0,
     [] {
         end_finished_search();
         // The path is set only while open_file_without_dialog runs this command; then that file
         // is opened without asking, and column and row go along, both -1 when it comes from the
         // Recent menu.
         if (app->commands.given_file.isEmpty())
             open_pattern(false);
         else
             open_pattern_file(app->commands.given_file.toStdString(), false,
                               app->commands.given_column, app->commands.given_row);
     },
     search_goes_on},
    {CMD_OPEN_PATTERN_ALL,
     "Open pattern to &all generations...",
     {},
     0,
     [] {
         end_finished_search();
         open_pattern(true);
     },
     search_goes_on},
    {CMD_COPY_RLE,
     "Copy as RL&E\tCtrl+Shift+C",
     {CTRL | SHIFT | Qt::Key_C},
     0,
     copy_as_rle,
     nullptr},
    {CMD_COPY_ALL_GENERATIONS, "Copy &all generations", {}, 0, copy_all_generations, nullptr},
    {CMD_KEYS_HELP,
     "&Keys and mouse...\tF1",
     {Qt::Key_F1},
     0,
     [] { run_keys_dialog(owner()); },
     nullptr},
    {CMD_START_OR_PAUSE,
     "Start &or pause\tEnter",
     {Qt::Key_Return, Qt::Key_Enter},
     0,
     start_or_pause,
     nullptr},
    {CMD_SELECT_ALL, "Select a&ll\tCtrl+A", {CTRL | Qt::Key_A}, 0, select_all, nullptr},
    {CMD_CLEAR_SELECTION,
     "Free the selectio&n\tDel",
     {Qt::Key_Delete},
     0,
     clear_selection_cells,
     no_selection},
    {CMD_PREVIEW, "P&review object\tF8", {Qt::Key_F8}, 0, preview_shown_object, nullptr},
    {CMD_UNDO, "&Undo\tCtrl+Z", {CTRL | Qt::Key_Z}, 0, [] { undo_edit(); }, nothing_to_undo},
    {CMD_REDO,
     "Re&do\tCtrl+Shift+Z",
     {CTRL | SHIFT | Qt::Key_Z, CTRL | Qt::Key_Y},
     0,
     [] { redo_edit(); },
     nothing_to_redo},
    {CMD_FOUND_OBJECTS, "&Found objects", {}, 0, toggle_found_objects, nullptr},
    // One at a time; Esc stops it. Its ships replace the list (shown) as a new search's do.
    {CMD_SHIP_SEARCH,
     "Searc&h spaceships...",
     {},
     0,
     [] {
         ShipRequest request;
         // A cancelled dialog ends the command before the list is touched, so the objects found
         // earlier stay in it.
         if (!run_ship_search_dialog(owner(), request)) return;
         // Emptied and shown before the start, so that the old entries are gone by the time the
         // new search can report a ship.
         clear_found_objects();
         show_found_objects();
         start_ship_search(request);
     },
     ship_search_running},
};

// Commands that leave an object chosen in the found-object list on the grid: they only look at
// what is shown. Every other command first brings back the search's own view.
bool keeps_object_view(int id) {
    // A new command falls under default and so leaves the object view first. That is what an
    // editing command needs, since it must not work on a found object that is merely shown; add an
    // id here only if it leaves the grid unchanged.
    switch (id) {
    case CMD_COPY:
    case CMD_COPY_RLE:
    case CMD_COPY_ALL_GENERATIONS:
    case CMD_NEXT_GENERATION:
    case CMD_PREVIOUS_GENERATION:
    case CMD_FOUND_OBJECTS:
    case CMD_HIDE_SELECTION:
    case CMD_ABOUT:
    case CMD_KEYS_HELP:
    case CMD_PREVIEW:
        return true;
    default:
        return false;
    }
}

// Commands that leave paste mode going: they only change the view. Paste itself starts anew.
bool keeps_paste_mode(int id) {
    // Not the same list as in keeps_object_view: zooming keeps a paste going but leaves an object
    // view, while copying keeps the object view but ends a paste. An id in neither list ends both.
    switch (id) {
    case CMD_NEXT_GENERATION:
    case CMD_PREVIOUS_GENERATION:
    case CMD_ZOOM_IN:
    case CMD_ZOOM_OUT:
    case CMD_ZOOM_FIT:
    case CMD_FOUND_OBJECTS:
    case CMD_KEYS_HELP:
    case CMD_ABOUT:
        return true;
    default:
        return false;
    }
}

// Gives null for an id without a row. build_menu, command_key_rows and open_file_without_dialog
// use the result unchecked, so an id named in MENU must have its row in COMMANDS.
const Command* find_command(int id) {
    for (const Command& c : COMMANDS)
        if (c.id == id) return &c;
    return nullptr;
}

// The menu layout: popups, items by command id, separators.
enum MenuEntryKind { ITEM, SEPARATOR, POPUP, END };
// One step in building the menus. The tree is written as a flat list: POPUP opens a menu inside
// the one still open, or on the bar when none is, and END closes the innermost one.
struct MenuEntry {
    MenuEntryKind kind;
    int id;            // ITEM
    const char* title; // POPUP
};

// Every POPUP needs its END, because both readers of the list keep a stack and pop it there, and
// an ITEM must stand inside a popup. File has to stay first and hold Exit, as add_recent_menu
// relies on it. An id should appear once: menu_actions keeps one action per id, and only that one
// would be enabled and disabled.
const MenuEntry MENU[] = {
    {POPUP, 0, "&File"},
    {ITEM, CMD_OPEN_STATE, nullptr},
    {ITEM, CMD_SAVE_STATE, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_OPEN_PATTERN, nullptr},
    {ITEM, CMD_OPEN_PATTERN_ALL, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_EXIT, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&Edit"},
    {ITEM, CMD_UNDO, nullptr},
    {ITEM, CMD_REDO, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_COPY, nullptr},
    {ITEM, CMD_COPY_RLE, nullptr},
    {ITEM, CMD_COPY_ALL_GENERATIONS, nullptr},
    {ITEM, CMD_PASTE, nullptr},
    {ITEM, CMD_PASTE_ALL, nullptr},
    {SEPARATOR, 0, nullptr},
    {POPUP, 0, "&Shift"},
    {POPUP, 0, "&Generation"},
    {ITEM, CMD_SHIFT_UP, nullptr},
    {ITEM, CMD_SHIFT_DOWN, nullptr},
    {ITEM, CMD_SHIFT_LEFT, nullptr},
    {ITEM, CMD_SHIFT_RIGHT, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&All generations"},
    {ITEM, CMD_SHIFT_ALL_UP, nullptr},
    {ITEM, CMD_SHIFT_ALL_DOWN, nullptr},
    {ITEM, CMD_SHIFT_ALL_LEFT, nullptr},
    {ITEM, CMD_SHIFT_ALL_RIGHT, nullptr},
    {ITEM, CMD_SHIFT_TO_PAST, nullptr},
    {ITEM, CMD_SHIFT_TO_FUTURE, nullptr},
    {END, 0, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&Flip"},
    {POPUP, 0, "&Generation"},
    {ITEM, CMD_FLIP_HORIZONTAL, nullptr},
    {ITEM, CMD_FLIP_VERTICAL, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&All generations"},
    {ITEM, CMD_FLIP_ALL_HORIZONTAL, nullptr},
    {ITEM, CMD_FLIP_ALL_VERTICAL, nullptr},
    {END, 0, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&Transpose"},
    {ITEM, CMD_TRANSPOSE_GENERATION, nullptr},
    {ITEM, CMD_TRANSPOSE_ALL, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "Clea&r"},
    {ITEM, CMD_CLEAR_GENERATION, nullptr},
    {ITEM, CMD_CLEAR_ALL, nullptr},
    {END, 0, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_SELECT_ALL, nullptr},
    {ITEM, CMD_CLEAR_SELECTION, nullptr},
    {ITEM, CMD_HIDE_SELECTION, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&View"},
    {ITEM, CMD_NEXT_GENERATION, nullptr},
    {ITEM, CMD_PREVIOUS_GENERATION, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_ZOOM_IN, nullptr},
    {ITEM, CMD_ZOOM_OUT, nullptr},
    {ITEM, CMD_ZOOM_FIT, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_FOUND_OBJECTS, nullptr},
    {ITEM, CMD_PREVIEW, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&Options"},
    {ITEM, CMD_ROWS, nullptr},
    {ITEM, CMD_PERIOD, nullptr},
    {ITEM, CMD_SYMMETRY, nullptr},
    {ITEM, CMD_TRANSLATION, nullptr},
    {ITEM, CMD_SEARCH_SETTINGS, nullptr},
    {ITEM, CMD_OUTPUT_SETTINGS, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&Search"},
    {ITEM, CMD_PREPARE, nullptr},
    {ITEM, CMD_START, nullptr},
    {ITEM, CMD_START_OR_PAUSE, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_PAUSE, nullptr},
    {ITEM, CMD_CONTINUE, nullptr},
    {ITEM, CMD_BACKUP, nullptr},
    {ITEM, CMD_BACKUP_20, nullptr},
    {ITEM, CMD_CLEAR_COMBINATION, nullptr},
    {ITEM, CMD_RESET, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_COPY_RESULT, nullptr},
    {ITEM, CMD_COPY_COMBINATION, nullptr},
    {SEPARATOR, 0, nullptr},
    {ITEM, CMD_SHIP_SEARCH, nullptr},
    {END, 0, nullptr},
    {POPUP, 0, "&Help"},
    {ITEM, CMD_KEYS_HELP, nullptr},
    {ITEM, CMD_ABOUT, nullptr},
    {END, 0, nullptr},
};

// A key whose command cannot run now says why on the status line, when the reason is one the
// user would not guess: the search in progress holds the grid.
void run_key_command(const Command& c) {
    // False means that the command is grayed, as every row reaching this point exists.
    if (run_command(c.id)) return;
    if (c.grayed == search_goes_on) {
        // The name shown is the menu text without shortcut, mnemonic and dots: "Open
        // &pattern...\tCtrl+Shift+O" becomes "Open pattern".
        QString name = QString::fromUtf8(c.text).section(QLatin1Char('\t'), 0, 0);
        name.remove(QLatin1Char('&'));
        show_status_text(QStringLiteral("%1 waits: a search is in progress (Ctrl+R resets it)")
                             .arg(name.remove(QStringLiteral("..."))));
    }
}

// Keys of the frame window's widgets become commands; typed characters that are no shortcut go
// to the grid at the pointer. Dialogs and open menus keep their keys.
class ShortcutFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    // The filter sits on the application, so it sees a key before the widget does. True uses the
    // key up, false lets it go on to the widget. After the checks the order decides who gets it:
    // paste mode, then the command table, then the grid for typed characters.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !app || !app->frame_window) return false;
        // A key press also passes through the QWindow behind the widgets, which is no QWidget. The
        // failed cast lets it go on, so one press is not handled twice.
        QWidget* widget = qobject_cast<QWidget*>(watched);
        // A dialog is a window of its own even with the frame window as parent, so its widgets
        // give a different window() and keep their keys.
        if (!widget || widget->window() != app->frame_window) return false;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
        // A menu bar that has the keyboard (Alt pressed, or a menu just closed with Esc) moves
        // between its menus and opens them by their letters; nothing of that reaches the grid.
        if (qobject_cast<QMenuBar*>(watched) || qobject_cast<QMenu*>(watched)) return false;
        if (QMenuBar* bar = app->frame_window->menuBar(); bar && bar->activeAction()) return false;
        auto* key_event = static_cast<QKeyEvent*>(event);
        const int modifiers = static_cast<int>(key_event->modifiers()) & MODIFIER_MASK;
        // Key code and modifiers share one int as in Command::keys, and the whole value must be
        // equal: Ctrl+Shift+T matches the row with CTRL | SHIFT and not the one with CTRL alone.
        const int combined = key_event->key() | modifiers;
        const QString text = key_event->text();
        // Paste mode is asked before the table, because it uses keys that are also shortcuts:
        // Enter places the pattern there instead of starting a search.
        if (paste_mode_key(key_event->key(), modifiers, text)) return true;
        // Keys such as F5 or the arrows give no text and leave 0 here, which matches no row, since
        // rows without a typed character are skipped below.
        const char16_t typed = text.isEmpty() ? 0 : static_cast<char16_t>(text.at(0).unicode());
        for (const Command& c : COMMANDS) {
            for (int k : c.keys)
                if (k != 0 && k == combined) {
                    run_key_command(c);
                    return true;
                }
            // Compared as a character and not as a key, so that ']' zooms in wherever the keyboard
            // layout puts it and whatever modifiers it takes to type it. Rows are tried in table
            // order and the first match wins.
            if (c.typed != 0 && typed == c.typed) {
                run_key_command(c);
                return true;
            }
        }
        // Control characters below 0x20, such as Tab's 0x09, are no input for the grid, and
        // combinations with Ctrl or Alt that are no shortcut go on to the widget. Shift is let
        // through, so capital letters reach the grid.
        if (typed >= 0x20 && !(modifiers & (Qt::AltModifier | Qt::ControlModifier))) {
            const QPoint at = pointer_in_view();
            handle_grid_input(GRID_CHAR, typed, false, at.x(), at.y());
            return true;
        }
        return false;
    }
};

} // namespace

std::string key_text(int key) {
    // PortableText gives the same names on each platform and in each language: CTRL | Qt::Key_Y is
    // "Ctrl+Y".
    return QKeySequence(key).toString(QKeySequence::PortableText).toStdString();
}

// Goes through the menu list twice, first for the path of each item, then for one row per item.
// Items with keys come first and those without follow, each group in menu order.
std::vector<KeyHelpRow> command_key_rows() {
    // The menu path of every item, from the layout the menu is built from.
    std::map<int, std::string> paths;
    // The popups open at this point, outermost first, so the Up item of one generation gets the
    // path "Edit > Shift > Generation".
    std::vector<std::string> titles;
    for (const MenuEntry& e : MENU) {
        if (e.kind == POPUP) {
            QString t = QString::fromUtf8(e.title);
            titles.push_back(t.remove(QLatin1Char('&')).toStdString());
        } else if (e.kind == END) {
            titles.pop_back();
        } else if (e.kind == ITEM) {
            std::string path;
            for (const std::string& t : titles) path += (path.empty() ? "" : " > ") + t;
            paths[e.id] = path;
        }
    }
    std::vector<KeyHelpRow> with_keys;
    std::vector<KeyHelpRow> without;
    for (const MenuEntry& e : MENU) {
        if (e.kind != ITEM) continue;
        const Command& c = *find_command(e.id);
        QString name = QString::fromUtf8(c.text).section(QLatin1Char('\t'), 0, 0);
        name.remove(QLatin1Char('&'));
        // The first key as the menu shows it, the others as Qt names them.
        const QString shown = QString::fromUtf8(c.text).section(QLatin1Char('\t'), 1);
        std::string keys;
        // Redo shows how the list is put together: the menu text gives "Ctrl+Shift+Z", key_text
        // adds "Ctrl+Y", and the row reads "Ctrl+Shift+Z, Ctrl+Y". The first key goes through
        // key_text only when the menu text shows no shortcut.
        for (int k : c.keys)
            if (k != 0)
                keys += keys.empty() ? (shown.isEmpty() ? key_text(k) : shown.toStdString())
                                     : ", " + key_text(k);
        // The typed character comes last, so Zoom out reads "Ctrl+-, [".
        if (c.typed) keys += (keys.empty() ? "" : ", ") + QString(QChar(c.typed)).toStdString();
        KeyHelpRow row{keys, name.toStdString(), paths[c.id]};
        (keys.empty() ? without : with_keys).push_back(row);
    }
    with_keys.insert(with_keys.end(), without.begin(), without.end());
    return with_keys;
}

// Also false for an id without a row, so it does not tell whether the command exists; run_command
// checks that itself.
bool command_grayed(int id) {
    const Command* c = find_command(id);
    return c && c->grayed && c->grayed();
}

// Menu items and keys both end here. False means that nothing was run, because the id is unknown
// or the command is grayed. True means that the command ran, not that it succeeded: it has shown
// its own errors by then.
bool run_command(int id) {
    const Command* c = find_command(id);
    // A search thread that ended by itself is joined here, so the states below are final.
    apply_pending_view_grid();
    // Asked here although the menu disables its items, because keys do not pass through the menu
    // and the state may have changed since it was opened.
    if (!c || (c->grayed && c->grayed())) return false;
    // Both views end before the command runs, so that it finds the search's own grid and no
    // pattern still waiting to be placed.
    if (!keeps_object_view(id)) leave_object_view();
    if (!keeps_paste_mode(id)) cancel_paste_mode();
    // Undo and redo are kept out of the note that follows, or the step they take would itself be
    // recorded as a new edit.
    c->run();
    // Whatever the command edited is one step of the history (nothing when it edited nothing).
    if (id != CMD_UNDO && id != CMD_REDO) note_edits();
    // The dialogs' values are remembered as soon as they are taken, not only at a clean exit.
    if (search_state.load() == SEARCH_NONE) remember_search_settings();
    // The command may have started, paused or ended a search, and a dialog or menu may have taken
    // the focus, so both are seen to after every command that ran.
    follow_search_progress();
    restore_grid_focus();
    return true;
}

void refresh_menu_states() {
    // Runs when the menu is built and whenever a popup is about to open. In between the actions
    // may lag behind the search, which does no harm, as run_command asks the grayed function
    // again.
    for (auto& [id, action] : app->commands.menu_actions) action->setEnabled(!command_grayed(id));
}

int shortcut_count() {
    // Typed characters count like keys: Next generation adds four, its three keys and the full
    // stop.
    int count = 0;
    for (const Command& c : COMMANDS) {
        for (int k : c.keys)
            if (k != 0) ++count;
        if (c.typed) ++count;
    }
    return count;
}

namespace {

void open_recent(RecentKind kind, const QString& path) {
    // A recent file comes without a cell, hence -1 for both. Any kind other than RECENT_STATE is
    // opened as a pattern.
    open_file_without_dialog(kind == RECENT_STATE, path, -1, -1);
}

// File > Recent, before Exit: filled from the remembered lists each time it opens.
void add_recent_menu(QMenuBar* bar) {
    // Needs the finished menu: the first menu of the bar is taken to be File, and the Exit action
    // must already be in menu_actions.
    QMenu* file = bar->actions().first()->menu();
    QAction* exit = app->commands.menu_actions[CMD_EXIT];
    QMenu* recent = new QMenu(QStringLiteral("&Recent"), file);
    recent->setObjectName(QStringLiteral("recent_menu"));
    // Both insertions go directly before Exit, so the order becomes Recent, separator, Exit.
    file->insertMenu(exit, recent);
    file->insertSeparator(exit);
    QObject::connect(recent, &QMenu::aboutToShow, recent,
                     [recent] { fill_recent_menu(recent, open_recent); });
    // Filled once now as well, so that the menu is not empty before it is first opened.
    fill_recent_menu(recent, open_recent);
}

} // namespace

void build_menu(QMainWindow* frame) {
    // Pointers to the actions of a menu built earlier must not stay in the map, as
    // refresh_menu_states goes through all of it.
    app->commands.menu_actions.clear();
    QMenuBar* bar = frame->menuBar();
    bar->setObjectName(QStringLiteral("QRVMENU"));
    // The popups still open, innermost last; when it is empty the next POPUP goes on the bar.
    // Inside Edit, Shift, Generation it holds three menus.
    std::vector<QMenu*> open;
    for (const MenuEntry& e : MENU) {
        switch (e.kind) {
        case POPUP: {
            QMenu* menu = open.empty() ? bar->addMenu(QString::fromUtf8(e.title))
                                       : open.back()->addMenu(QString::fromUtf8(e.title));
            QObject::connect(menu, &QMenu::aboutToShow, menu, refresh_menu_states);
            open.push_back(menu);
            break;
        }
        case ITEM: {
            const Command* c = find_command(e.id);
            // The shortcut behind the tab is only shown. The action gets no key sequence of its
            // own, because ShortcutFilter handles the keys; with both, one press would have two
            // takers.
            QAction* action = open.back()->addAction(QString::fromUtf8(c->text));
            action->setData(c->id);
            const int id = c->id;
            QObject::connect(action, &QAction::triggered, action, [id] { run_command(id); });
            app->commands.menu_actions[id] = action;
            break;
        }
        case SEPARATOR:
            open.back()->addSeparator();
            break;
        case END:
            open.pop_back();
            break;
        }
    }
    add_recent_menu(bar);
    refresh_menu_states();
}

// Commands take no arguments, so the file and its place are handed over in the session and hold
// for this one command. They are cleared right after it, or the next Open would skip its dialog.
// The cell matters for a pattern only; open_state does not read it.
void open_file_without_dialog(bool state, const QString& path, int column, int row) {
    CommandsSession& c = app->commands;
    c.given_file = path;
    c.given_column = column;
    c.given_row = row;
    // As its key would run it: grayed or waiting for a search just the same.
    run_key_command(*find_command(state ? CMD_OPEN_STATE : CMD_OPEN_PATTERN));
    c.given_file.clear();
    c.given_column = c.given_row = -1;
}

void install_shortcuts() {
    CommandsSession& c = app->commands;
    // A second call does nothing, so the application never gets two filters from one app record.
    if (c.shortcut_filter) return;
    c.shortcut_filter = std::make_unique<ShortcutFilter>();
    // The application does not own the filter; the session does. Qt drops a filter from the
    // application by itself when the filter is destroyed.
    QCoreApplication::instance()->installEventFilter(c.shortcut_filter.get());
}

// True lets the window close. Without a search nothing is asked. Otherwise No closes without
// saving, Yes closes if a file was chosen for the save, and Cancel keeps both the window and the
// search.
bool confirm_close() {
    // A search that has ended by itself is taken in first, so that the question rests on its final
    // state.
    apply_pending_view_grid();
    if (search_state.load() == SEARCH_NONE) return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvex"),
                    QStringLiteral("A search is in progress. Save its state before closing?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, app->frame_window);
    box.setObjectName(QStringLiteral("close_question"));
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the box counts as Cancel, so neither can end a search.
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    // The search may have gone on and ended while the box was open, so its state is taken in again
    // before the answer is acted on.
    apply_pending_view_grid();
    // No: the search is stopped at once, so that nothing searches on while the window goes.
    if (answer == QMessageBox::No && search_state.load() == SEARCH_RUNNING) shutdown_search();
    bool close = answer == QMessageBox::No || (answer == QMessageBox::Yes && save_before_close());
    // The window stays, and save_before_close may have paused and restarted the search, so
    // progress display and focus are set right again.
    if (!close) {
        follow_search_progress();
        restore_grid_focus();
    }
    return close;
}

void restore_grid_focus() {
    if (!app || !app->frame_window || !app->view_window || !app->frame_window->isVisible()) return;
    // An open dialog or menu needs the keyboard for itself; taking the focus from it here would
    // cut the user off in the middle of it.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    // The window comes before the widget, because a widget receives keys only while its window is
    // the active one.
    if (QApplication::activeWindow() != app->frame_window) app->frame_window->activateWindow();
    if (QApplication::focusWidget() != app->view_window)
        app->view_window->setFocus(Qt::OtherFocusReason);
}

// Takes over what the search has reached and then ends the search. The order matters: pause first
// so that the search thread stands still, copy while the record still exists, and reset last.
void adopt_result(bool combination) {
    if (search_state.load() == SEARCH_NONE) return;
    if (search_state.load() == SEARCH_RUNNING) shown_ok(pause_search());
    // Without combined cells this step is skipped, and Copy combination then does the same as Copy
    // result.
    if (combination && active_search().own.combine_cell_count > 0) show_combination();
    // The record's grid holds its box alone.
    CellGrid& initial = active_search().initial_grid;
    // In each direction the smaller of the two sizes is used, so the copy stays inside the
    // record's grid even when the settings are larger: 40 columns set and 30 in the record copy
    // 30.
    copy_grid_area(initial, view_grid, std::min(settings.gen_count, initial.gens),
                   std::min(settings.col_count, initial.cols),
                   std::min(settings.row_count, initial.rows));
    // Must stay behind the copy, since initial refers into the search record that is given up
    // here.
    reset_search();
}
