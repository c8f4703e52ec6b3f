// SPDX-License-Identifier: MIT
// The strip along the bottom of the window: generation number, generation scroll bar and the
// status message on the first line; below it the status fields (rule, size and period, motion and
// symmetry, run state, calculations, rate, objects, complete columns), wrapped onto as many lines
// as the window's width needs, in the desktop's font, so that every text is whole at any scale.
#pragma once

#include <QWidget>

#include "engine/settings.h"

struct ProgressNumbers;

class Toolbar : public QWidget {
    Q_OBJECT
  public:
    explicit Toolbar(QWidget* parent);

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The status fields, in their order on the strip; each label's object name is status_<name>.
enum StatusField : int {
    FIELD_RULE,
    FIELD_SIZE,
    FIELD_MOTION,
    FIELD_STATE,
    FIELD_CALCULATIONS,
    FIELD_RATE,
    FIELD_OBJECTS,
    FIELD_COLUMNS,
    FIELD_COUNT
};

class QLabel;

// The status fields of one session of the window (AppContext::status_fields).
struct StatusFieldsSession {
    QLabel* labels[FIELD_COUNT] = {}; // children of the toolbar
    // The widest each field has been: a growing count does not make the fields jump at every
    // digit.
    int widths[FIELD_COUNT] = {};
    // While a search exists it runs with the settings it was prepared with. The search thread
    // owns its record while it runs, so the GUI thread shows its copy of them, taken while the
    // search was paused or, for a search just started, the edited settings it was started from.
    SearchSettings searched{};
    bool have_searched = false;
};
// "rule", "size", "motion", "state", "calculations", "rate", "objects", "columns".
const char* status_field_name(int field);

// The strip's height at that width: every control whole, the fields wrapped.
int toolbar_height(int width);
// Creates the controls for a toolbar of the given width and shows the generation.
void create_toolbar_controls(Toolbar* toolbar, int width);
// A scroll code of the generation scroll bar (codes as the platform's SB_ values).
void generation_scroll(int code, int position);
// Sets the status message (GUI thread).
void show_status_text(const QString& text);
// Shows a search's numbers in their fields (GUI thread).
void show_search_numbers(const ProgressNumbers& numbers, int64_t per_second);
// Fills the fields from the settings (the search's while one exists) and the run state.
void refresh_status_fields();
