// SPDX-License-Identifier: MIT
// The "Found objects" dock: every object the search has reported since Prepare, classified on
// the GUI thread, shown in the grid when chosen while the search is paused, copied as RLE.
#pragma once

#include <QString>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "control/pattern_capture.h"
#include "files/object_info.h"
#include "files/pattern.h"
#include "files/pattern_step.h"

class QDockWidget;
class QMainWindow;
class QPushButton;
class QTableWidget;

// The box an object is put into the grid with (put_found_object_into_grid): the sizes, the
// period and the translation and symmetry settings, in the settings' own terms.
struct ObjectBox {
    int rows = 0;
    int cols = 0;
    int gens = 0;
    int trans_x = 0;
    int trans_y = 0;
    int rotation = 0;
    int flip = 0;
    int symmetry = 0;
};

// The list of one session of the window (AppContext::found_objects).
struct FoundObjectsSession {
    // Objects a search thread has handed over and the GUI thread has not yet listed. The thread
    // only copies into this queue and asks for a repaint, which wakes the GUI thread; it never
    // touches a widget. An object of the box search comes without a box: it takes the search's
    // settings (fixed while the search exists) when it is listed.
    struct PendingObject {
        FoundObject object;
        bool has_box = false;
        ObjectBox box;
    };
    std::mutex pending_mutex;
    std::vector<PendingObject> pending_objects;

    // GUI thread only, from here on.
    struct ListedObject {
        FoundObject object;
        ObjectBox box;
        bool classified = false;
        ObjectInfo info;
        std::string error; // why it could not be classified
    };
    std::vector<ListedObject> listed;
    // The number of the first listed object of each apgcode (emptied with the list).
    std::unordered_map<std::string, int> first_of_apgcode;
    // The dock's widgets (the frame window owns them; null once the dock is destroyed).
    QDockWidget* dock = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* preview_button = nullptr;
    QPushButton* grid_button = nullptr;
    bool object_shown = false;
};

// Creates the dock (hidden) beside the grid.
void create_found_objects_dock(QMainWindow* frame);
// Any thread (the search thread, through the window's observer): hands over an object the box
// search found; it is listed by deliver_found_objects.
void hand_over_found_object(const FoundObject& object);
// Any thread: hands over an object found by a search other than the box search (the spaceship
// search), with the box its phases are placed in; it is listed by deliver_found_objects.
void hand_over_found_object(const FoundObject& object, const ObjectBox& box);
// GUI thread: classifies the objects handed over since the last call and adds them to the list.
void deliver_found_objects();
// Empties the list and drops objects still waiting (a new search was prepared or loaded).
void clear_found_objects();
// View > Found objects: shows or hides the dock.
void toggle_found_objects();
// Shows the dock when it is hidden.
void show_found_objects();
// Objects in the list.
int found_object_count();

// Shows the object of the list's row (0-based) in the grid when the search is paused: its
// phases replace what the grid shows until leave_object_view; the search and the drawn marks
// stay as they are. False when nothing was shown.
bool show_found_object(int row);
// Back to the search's own view and no list row chosen; nothing when no object is shown.
void leave_object_view();
// True while the grid shows an object of the list instead of the search.
bool object_view_shown();
// The RLE of the object of the row: name, classification comments, header with the rule, cells.
std::string found_object_rle(int row);
// The object chosen in the list, for the preview: generation 0, the rule it was found in, and
// "object N" as its title; false when no row is chosen or the list is hidden.
bool chosen_found_object(Pattern& gen0, RuleMap& rule, std::string& rule_text, QString& title);
// The dock's "Into the grid": without a search that goes on, makes the settings the object's box
// (sizes, period, translation, symmetry, rule) and its generation 0 the marks of generation 0 (ON
// cells ON, the rest of the box OFF; the other generations free), so that Prepare and Start
// search for it. One step of the edit history; false, saying why on the status line, when it
// waits for a search or the box exceeds the grid's limits.
bool put_found_object_into_grid(int row);
// The listed object's box (rows 0 when there is no such row).
ObjectBox found_object_box(int row);
// Puts found_object_rle(row) on the clipboard.
void copy_found_object(int row);
