// SPDX-License-Identifier: MIT
// The frame window's commands: one table from which the menu, the shortcuts and the grayed states
// are built, and the dispatch of a command id.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenuBar;

// What the commands keep for one session of the window (AppContext::commands).
struct CommandsSession {
    // A file given without its dialog (File > Recent, a file dropped on the window), for the next
    // Open state or Open pattern; empty: they ask.
    QString given_file;
    int given_column = -1;
    int given_row = -1;
    // While the close saves a search: the "Save state" chooser it wraps, and whether the dialog
    // was accepted (write_dump does not say).
    bool (*plain_chooser)(std::string& name) = nullptr;
    bool save_file_chosen = false;
    // The menus' actions by command (the menus own them).
    std::map<int, QAction*> menu_actions;
    // The application's key filter while the window exists (install_shortcuts); deleting it
    // takes it off the application.
    std::unique_ptr<QObject> shortcut_filter;
};

enum CommandId : int {
    CMD_ABOUT = 40001,
    CMD_EXIT = 40002,
    CMD_SYMMETRY = 40003,
    CMD_TRANSLATION = 40004,
    CMD_PERIOD = 40006,
    CMD_SEARCH_SETTINGS = 40007,
    CMD_ROWS = 40008,
    CMD_OUTPUT_SETTINGS = 40009,
    CMD_OPEN_STATE = 40013,
    CMD_SAVE_STATE = 40014,
    CMD_START = 40015,
    CMD_PAUSE = 40016,
    CMD_RESET = 40017,
    CMD_CONTINUE = 40018,
    CMD_BACKUP = 40019,
    CMD_CLEAR_ALL = 40022,
    CMD_CLEAR_GENERATION = 40023,
    CMD_NEXT_GENERATION = 40024,
    CMD_PREVIOUS_GENERATION = 40025,
    CMD_COPY = 40026,
    CMD_BACKUP_20 = 40028,
    CMD_COPY_RESULT = 40029,
    CMD_SHIFT_UP = 40032,
    CMD_SHIFT_DOWN = 40033,
    CMD_SHIFT_RIGHT = 40035,
    CMD_SHIFT_LEFT = 40036,
    CMD_SHIFT_ALL_UP = 40037,
    CMD_SHIFT_ALL_DOWN = 40038,
    CMD_SHIFT_ALL_LEFT = 40039,
    CMD_SHIFT_ALL_RIGHT = 40040,
    CMD_SHIFT_TO_PAST = 40041,
    CMD_SHIFT_TO_FUTURE = 40042,
    CMD_PREPARE = 40043,
    CMD_COPY_COMBINATION = 40044,
    CMD_CLEAR_COMBINATION = 40047,
    CMD_TRANSPOSE_GENERATION = 40055,
    CMD_TRANSPOSE_ALL = 40056,
    CMD_FLIP_HORIZONTAL = 40057,
    CMD_FLIP_VERTICAL = 40058,
    CMD_FLIP_ALL_HORIZONTAL = 40059,
    CMD_FLIP_ALL_VERTICAL = 40060,
    CMD_HIDE_SELECTION = 40061,
    CMD_ZOOM_IN = 40062,
    CMD_ZOOM_OUT = 40063,
    CMD_ZOOM_FIT = 40064,
    CMD_PASTE = 40081,
    CMD_PASTE_ALL = 40082,
    CMD_OPEN_PATTERN = 40083,
    CMD_COPY_RLE = 40084,
    CMD_COPY_ALL_GENERATIONS = 40085,
    CMD_FOUND_OBJECTS = 40086,
    CMD_OPEN_PATTERN_ALL = 40087,
    CMD_UNDO = 40088,
    CMD_REDO = 40089,
    CMD_KEYS_HELP = 40090,
    CMD_PREVIEW = 40091,
    CMD_START_OR_PAUSE = 40092,
    CMD_SELECT_ALL = 40093,
    CMD_CLEAR_SELECTION = 40094,
    CMD_SHIP_SEARCH = 40095,
};

// Builds the menu "QRVMENU" into the frame's menu bar.
void build_menu(QMainWindow* frame);
// Routes the shortcut keys of every widget of the frame window to the commands.
void install_shortcuts();
// Runs a command unless it is grayed; true when it ran.
bool run_command(int id);
// True when the command is grayed in the current state (menu item and shortcut inert).
bool command_grayed(int id);
// Sets the enabled state of every menu item from the current state.
void refresh_menu_states();
// Number of key and character shortcuts in the table.
int shortcut_count();

// One line of Help > Keys and mouse: the keys (or typed characters) that run a command, what it
// does and where it is in the menu ("Edit > Shift > Generation"), from the table the keys are
// bound from. UTF-8.
struct KeyHelpRow {
    std::string keys;
    std::string command;
    std::string menu;
};
// Every command with a key, in the menu's order, then the commands without one.
std::vector<KeyHelpRow> command_key_rows();
// The text of a key as the table and the menus show it ("Ctrl+Shift+Z").
std::string key_text(int key);

// Opens a file as Open state or Open pattern does, without their dialog (File > Recent, a file
// dropped on the window): grayed or waiting for a search as the command is. A pattern with a cell
// (column, row), 0-based, is shown there in paste mode; without one (negative) it is placed where
// Open pattern puts it.
void open_file_without_dialog(bool state, const QString& path, int column, int row);

// Asks whether to save a search in progress before the window closes: Yes saves (through the
// "Save state" dialog), No closes, Cancel stays. True when the window may close.
bool confirm_close();
// Gives the keyboard focus back to the grid view once no dialog or box is open, so that the
// shortcuts work without a click (a window manager need not give it back after a box).
void restore_grid_focus();

// Makes the shown result (or the combination) the edited pattern and ends the search.
void adopt_result(bool combination);
