// SPDX-License-Identifier: MIT
// The one record that ties the window together: widgets, selection, drawing tools, view geometry.
#pragma once

#include <memory>

#include "ui/commands.h"
#include "ui/found_objects.h"
#include "ui/history.h"
#include "ui/paste_mode.h"
#include "ui/preview.h"
#include "ui/progress.h"
#include "ui/ship_search_run.h"
#include "ui/toolbar.h"

class QMainWindow;
class QWidget;
class QLabel;
class QScrollBar;
class QFont;
class GridView;
class Toolbar;
struct DrawingTools;

enum SelectionState : int {
    SELECTION_NONE = 0,
    SELECTION_DRAGGING = 1,
    SELECTION_MADE = 2,
};

struct AppContext {
    QMainWindow* frame_window;
    GridView* view_window;
    Toolbar* toolbar_window;
    QLabel* generation_label;
    QScrollBar* generation_scroll_bar;
    QLabel* status_text;

    int selection_state;
    int anchor_column;
    int anchor_row;
    int current_column;
    int current_row;
    int selection_left;
    int selection_top;
    int selection_right;
    int selection_bottom;
    int selection_drawn;

    DrawingTools* tools; // created with the frame window, deleted with it

    int cell_width;
    int cell_height;
    int centre_column;
    int centre_row;
    int column_parity;
    int row_parity;
    int scroll_x;
    int scroll_y;

    QFont* ui_font;
    int dismiss_click;

    // The observer of the window's search and its report sink, from start-up to shutdown.
    std::unique_ptr<WindowObserver> search_observer;
    // The window's search thread and the view updates it hands over (current from start-up to
    // shutdown).
    SearchRunner search_runner;

    CommandsSession commands;
    EditHistory history;
    FoundObjectsSession found_objects;
    StatusFieldsSession status_fields;
    PasteMode paste;
    PreviewSession preview;
    ShipSearchSession ship_search;
};

// Exists from start-up (create_app_context) to shutdown (free_app_context).
extern AppContext* app;

// Allocates the zero-filled record and makes it reachable through app.
void create_app_context();
void free_app_context();
