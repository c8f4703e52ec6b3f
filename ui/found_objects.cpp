// SPDX-License-Identifier: MIT
#include "ui/found_objects.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "control/pattern_capture.h"
#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "files/object_info.h"
#include "files/rle.h"
#include "ui/app_context.h"
#include "ui/commands.h"
#include "ui/edit_commands.h"
#include "ui/history.h"
#include "ui/paste_mode.h"
#include "ui/remembered.h"
#include "ui/toolbar.h"
#include "ui/view_api.h"

namespace {

using PendingObject = FoundObjectsSession::PendingObject;
using ListedObject = FoundObjectsSession::ListedObject;

// The functions here share this one session, so app must be set before they run. Objects enter
// through pending_objects, the queue guarded by pending_mutex; deliver_found_objects moves them to
// listed and adds their table rows. An object is then identified by its index in listed, not by
// its table row, which changes with sorting. The dock and its widgets may be absent, hence the
// null tests.
FoundObjectsSession& found() {
    return app->found_objects;
}

constexpr int FIT_COLUMNS_ROWS = 100;

// The order must match the header labels in create_table, and COLUMNS has to stay last because it
// serves as the column count.
enum Column {
    COL_NUMBER,
    COL_KIND,
    COL_PERIOD,
    COL_SPEED,
    COL_POPULATION,
    COL_APGCODE,
    COL_REPEAT, // the number of the first object with the same apgcode
    COLUMNS
};

// Numbers sort as numbers, and every row knows its place in `listed` however it is sorted.
constexpr int LISTED_INDEX_ROLE = Qt::UserRole;

} // namespace

// Without a box from the caller, deliver_found_objects takes the box from the settings as they
// stand at delivery, not at the moment of the find. The lock covers just the push, so
// invalidate_view runs with the mutex released.
void hand_over_found_object(const FoundObject& object) {
    {
        std::lock_guard lock(found().pending_mutex);
        found().pending_objects.push_back({object, false, {}});
    }
    invalidate_view(false);
}

namespace {

ObjectBox box_of_settings() {
    ObjectBox box;
    box.rows = settings.row_count;
    box.cols = settings.col_count;
    box.gens = settings.gen_count;
    box.trans_x = settings.trans_x;
    box.trans_y = settings.trans_y;
    box.rotation = settings.trans_rotation;
    box.flip = settings.trans_flip;
    box.symmetry = settings.symmetry;
    return box;
}

void enable_row_buttons(bool chosen) {
    if (found().copy_button) found().copy_button->setEnabled(chosen);
    if (found().preview_button) found().preview_button->setEnabled(chosen);
    if (found().grid_button) found().grid_button->setEnabled(chosen);
}

// Gives one number when the population is constant and a range otherwise: 5, 8, 6 becomes "5-8".
// The empty case must return first, because minmax_element would then give end iterators that
// can't be dereferenced.
QString population_text(const ObjectInfo& info) {
    if (info.populations.empty()) return QString();
    const auto [least, most] =
        std::minmax_element(info.populations.begin(), info.populations.end());
    if (*least == *most) return QString::number(*least);
    return QString::number(*least) + QLatin1Char('-') + QString::number(*most);
}

// The entry must already be in listed, since the row is built from it. Without a table nothing is
// added here; create_found_objects_dock makes the rows for objects listed before it.
void add_row(size_t index) {
    if (!found().table) return;
    const ListedObject& entry = found().listed[index];
    // Sorting is off while the row is filled, so that the row stays where it was inserted.
    const bool sorting = found().table->isSortingEnabled();
    found().table->setSortingEnabled(false);
    const int row = found().table->rowCount();
    found().table->insertRow(row);
    QString texts[COLUMNS];
    texts[COL_NUMBER] = QString::number(entry.object.number);
    if (entry.classified) {
        texts[COL_KIND] = QString::fromUtf8(object_kind_name(entry.info.kind));
        texts[COL_PERIOD] = QString::number(entry.info.period);
        texts[COL_SPEED] = entry.info.speed.empty() ? QStringLiteral("stationary")
                                                    : QString::fromStdString(entry.info.speed);
        texts[COL_POPULATION] = population_text(entry.info);
        texts[COL_APGCODE] = QString::fromStdString(entry.info.apgcode);
        if (!entry.info.apgcode.empty()) {
            // try_emplace keeps the number already stored for an apgcode. If object 3 came first
            // and object 7 has the same code, first->second is 3 and row 7 reads "repeat of 3".
            // Object 3 finds its own number and stays blank, also when its row is built again for
            // a new dock.
            const auto first =
                found().first_of_apgcode.try_emplace(entry.info.apgcode, entry.object.number).first;
            if (first->second != entry.object.number)
                texts[COL_REPEAT] = QStringLiteral("repeat of %1").arg(first->second);
        }
    } else {
        texts[COL_KIND] = QStringLiteral("unclassified");
        if (!entry.object.phases.empty())
            texts[COL_POPULATION] = QString::number(population(entry.object.phases[0]));
    }
    const QString tip =
        QString::fromStdString(entry.classified ? object_summary(entry.info) : entry.error);
    // A value stored as an int sorts by size, 9 before 10, where text would put "10" first. A
    // population range such as "5-8" fails toInt and is kept as text, and the other columns remain
    // text even if they hold only digits.
    for (int c = 0; c < COLUMNS; ++c) {
        auto* item = new QTableWidgetItem;
        bool number = false;
        const int value = texts[c].toInt(&number);
        if (number && (c == COL_NUMBER || c == COL_PERIOD || c == COL_POPULATION)) {
            item->setData(Qt::DisplayRole, value);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        } else {
            item->setText(texts[c]);
        }
        // The index is stored with the item, so it moves along when the table is sorted.
        item->setData(LISTED_INDEX_ROLE, qulonglong(index));
        item->setToolTip(c == COL_APGCODE ? texts[c] + QStringLiteral("\n") + tip : tip);
        found().table->setItem(row, c, item);
    }
    // The apgcode is the name to look an object up by: its column is never narrower than it.
    const int wanted = found().table->fontMetrics().horizontalAdvance(texts[COL_APGCODE]) +
                       2 * found().table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    // The column is only ever widened here, so a short code doesn't cut off a longer one above it.
    if (found().table->columnWidth(COL_APGCODE) < wanted)
        found().table->setColumnWidth(COL_APGCODE, wanted);
    // Turning sorting back on sorts the table at once, so row may no longer be this object's place
    // after this line.
    found().table->setSortingEnabled(sorting);
}

// The listed object of a table row, whatever the sort order.
int listed_index_of_row(int row) {
    // A missing table or a row without an item ends as -1, which the functions taking a listed
    // index reject.
    QTableWidgetItem* item = found().table ? found().table->item(row, COL_NUMBER) : nullptr;
    return item ? int(item->data(LISTED_INDEX_ROLE).toULongLong()) : -1;
}

// The listed index of the chosen row, -1 when none is chosen.
int chosen_row() {
    if (!found().table) return -1;
    // Selection is by single whole rows, so the selected items share one row and the first is
    // enough.
    const QList<QTableWidgetItem*> items = found().table->selectedItems();
    return items.isEmpty() ? -1 : listed_index_of_row(items.first()->row());
}

// Runs whenever the selection changes by the user or by selectRow. When it has become empty,
// leave_object_view finds nothing left to deselect and just gives the grid back.
void selection_changed() {
    const int row = chosen_row();
    enable_row_buttons(row >= 0);
    if (row < 0)
        leave_object_view();
    else
        show_found_object(row);
}

// Keeps the View menu's check mark with the dock, however it was shown or closed.
void follow_dock_in_menu(QMainWindow* frame) {
    for (QAction* action : frame->menuBar()->findChildren<QAction*>()) {
        if (action->data().toInt() != CMD_FOUND_OBJECTS) continue;
        action->setCheckable(true);
        action->setChecked(!found().dock->isHidden());
        // The signal's own argument is ignored: it is also false when the dock is merely covered
        // by another tab. isHidden() tells whether the dock was really closed.
        QObject::connect(found().dock, &QDockWidget::visibilityChanged, action, [action](bool) {
            action->setChecked(found().dock && !found().dock->isHidden());
        });
    }
}

void create_table(QWidget* parent) {
    found().table = new QTableWidget(0, COLUMNS, parent);
    found().table->setObjectName(QStringLiteral("found_objects_list"));
    found().table->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Kind"),
                                              QStringLiteral("Period"), QStringLiteral("Speed"),
                                              QStringLiteral("Population"),
                                              QStringLiteral("apgcode"), QStringLiteral("Repeat")});
    found().table->verticalHeader()->hide();
    found().table->setSelectionBehavior(QAbstractItemView::SelectRows);
    found().table->setSelectionMode(QAbstractItemView::SingleSelection);
    found().table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    found().table->horizontalHeader()->setStretchLastSection(true);
    found().table->horizontalHeader()->setTextElideMode(Qt::ElideNone);
    found().table->setWordWrap(false);
    found().table->setTextElideMode(Qt::ElideNone);
    found().table->setSortingEnabled(true);
    // Ascending by number is the starting order, so new objects appear at the bottom until the
    // user sorts by another column.
    found().table->sortByColumn(COL_NUMBER, Qt::AscendingOrder);
    found().table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(found().table, &QTableWidget::itemSelectionChanged, found().table,
                     selection_changed);
    // A second click on the chosen row shows it again after the search has gone on meanwhile.
    QObject::connect(found().table, &QTableWidget::cellClicked, found().table, [](int row, int) {
        const int index = listed_index_of_row(row);
        // A click that changes the selection has already gone through selection_changed. Testing
        // object_shown keeps such a click from filling the grid a second time.
        if (!found().object_shown && index == chosen_row()) show_found_object(index);
    });
    QObject::connect(found().table, &QWidget::customContextMenuRequested, found().table,
                     [](const QPoint& at) {
                         QTableWidgetItem* item = found().table->itemAt(at);
                         // A right click below the last row hits no item and opens no menu.
                         if (!item) return;
                         const int row = listed_index_of_row(item->row());
                         QMenu menu(found().table);
                         QAction* copy = menu.addAction(QStringLiteral("Copy as RLE"));
                         QAction* preview = menu.addAction(QStringLiteral("Preview"));
                         QAction* into_grid = menu.addAction(QStringLiteral("Into the grid"));
                         // exec gives null when the menu is dismissed, which matches none of the
                         // three actions.
                         QAction* chosen = menu.exec(found().table->viewport()->mapToGlobal(at));
                         if (chosen == copy) copy_found_object(row);
                         if (chosen == into_grid) put_found_object_into_grid(row);
                         if (chosen == preview) {
                             // selectRow wants the table row, not the listed index used by the
                             // other two actions. run_command takes no row, so the clicked one has
                             // to become the selection before it runs.
                             found().table->selectRow(item->row());
                             run_command(CMD_PREVIEW);
                         }
                     });
}

} // namespace

// Builds the dock, ties it to the menu and fills it from listed. The frame's menu bar must already
// hold its actions, because follow_dock_in_menu searches it once, at this call.
void create_found_objects_dock(QMainWindow* frame) {
    found().dock = new QDockWidget(QStringLiteral("Found objects"), frame);
    found().dock->setObjectName(QStringLiteral("found_objects_dock"));
    found().dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea |
                                  Qt::BottomDockWidgetArea);
    auto* body = new QWidget(found().dock);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    create_table(body);
    layout->addWidget(found().table);
    found().copy_button = new QPushButton(QStringLiteral("Copy as RLE"), body);
    found().copy_button->setObjectName(QStringLiteral("found_objects_copy"));
    // The buttons start disabled since no row is chosen yet; selection_changed enables them.
    found().copy_button->setEnabled(false);
    QObject::connect(found().copy_button, &QPushButton::clicked, found().copy_button,
                     [] { copy_found_object(chosen_row()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(found().copy_button);
    found().preview_button = new QPushButton(QStringLiteral("Preview"), body);
    found().preview_button->setObjectName(QStringLiteral("found_objects_preview"));
    found().preview_button->setEnabled(false);
    QObject::connect(found().preview_button, &QPushButton::clicked, found().preview_button,
                     [] { run_command(CMD_PREVIEW); });
    buttons->addWidget(found().preview_button);
    found().grid_button = new QPushButton(QStringLiteral("Into the grid"), body);
    found().grid_button->setObjectName(QStringLiteral("found_objects_to_grid"));
    found().grid_button->setToolTip(
        QStringLiteral("The object's box becomes the search's, its generation 0 the marks"));
    found().grid_button->setEnabled(false);
    QObject::connect(found().grid_button, &QPushButton::clicked, found().grid_button,
                     [] { put_found_object_into_grid(chosen_row()); });
    buttons->addWidget(found().grid_button);
    layout->addLayout(buttons);
    found().dock->setWidget(body);
    frame->addDockWidget(Qt::RightDockWidgetArea, found().dock);
    // Hidden at first: the grid keeps the whole window until the user asks for the list.
    found().dock->hide();
    // The table and buttons are children of the dock and go with it, so their pointers are cleared
    // together. At shutdown app may already be null, and found() would then dereference it. The
    // listed objects are not touched.
    QObject::connect(found().dock, &QObject::destroyed, [] {
        if (!app) return;
        found().dock = nullptr;
        found().table = nullptr;
        found().copy_button = nullptr;
        found().preview_button = nullptr;
        found().grid_button = nullptr;
    });
    follow_dock_in_menu(frame);
    // Objects can be listed while there is no table, and they get their rows here.
    for (size_t i = 0; i < found().listed.size(); ++i) add_row(i);
}

// The box travels with the object, so a change of the settings before delivery doesn't alter what
// is recorded for it.
void hand_over_found_object(const FoundObject& object, const ObjectBox& box) {
    {
        std::lock_guard lock(found().pending_mutex);
        found().pending_objects.push_back({object, true, box});
    }
    invalidate_view(false);
}

void deliver_found_objects() {
    std::vector<PendingObject> arrived;
    {
        std::lock_guard lock(found().pending_mutex);
        // Swapping the queue out keeps the lock short: classification below runs without it, and a
        // thread handing over an object doesn't wait for that. Objects pushed from now on stay for
        // the next call.
        std::swap(arrived, found().pending_objects);
    }
    for (PendingObject& pending : arrived) {
        ListedObject entry;
        entry.object = std::move(pending.object);
        entry.box = pending.has_box ? pending.box : box_of_settings();
        // Classification needs generation 0. An object without phases is still listed, as
        // unclassified, with the reason as its tooltip.
        if (!entry.object.phases.empty())
            entry.classified = classify_object(entry.object.phases[0], entry.object.rule,
                                               entry.object.hints, entry.info, entry.error);
        else
            entry.error = "the object has no cells";
        // The entry has to be in listed before add_row reads it by index. The push may move the
        // vector's elements, so no reference into listed may be held across it.
        found().listed.push_back(std::move(entry));
        add_row(found().listed.size() - 1);
    }
    // Fitting the columns reads every row, so only while the list is short; by then the widths
    // suit the rest.
    if (found().table && !arrived.empty() && found().table->rowCount() <= FIT_COLUMNS_ROWS)
        found().table->resizeColumnsToContents();
}

void clear_found_objects() {
    {
        // Waiting objects are dropped too; otherwise the next delivery would put them into the
        // emptied list.
        std::lock_guard lock(found().pending_mutex);
        found().pending_objects.clear();
    }
    // Only the flag is reset. Unlike leave_object_view, this doesn't put the search's cells back
    // into the grid.
    found().object_shown = false;
    found().listed.clear();
    // Without this, a new object could be marked as a repeat of a number no longer in the list.
    found().first_of_apgcode.clear();
    if (found().table) {
        // Removing a selected row would otherwise call selection_changed and from there
        // leave_object_view. With the signals blocked, the buttons have to be disabled by hand
        // below.
        const QSignalBlocker blocker(found().table);
        found().table->setRowCount(0);
    }
    enable_row_buttons(false);
}

void toggle_found_objects() {
    if (!found().dock) return;
    // isHidden() is the dock's own state, so showing it when hidden and hiding it when not is a
    // plain toggle, even while the main window itself is not on screen.
    found().dock->setVisible(found().dock->isHidden());
    if (found().dock->isHidden()) return;
    // Wide enough for the columns, but never more than half the window.
    auto* frame = qobject_cast<QMainWindow*>(found().dock->parentWidget());
    if (!frame || !found().table) return;
    const int wanted = found().table->horizontalHeader()->length() +
                       2 * found().table->frameWidth() +
                       found().table->verticalScrollBar()->sizeHint().width() + 8;
    // If the columns want 700 pixels in a window 1000 wide, the dock asks for 500 and the table
    // scrolls.
    frame->resizeDocks({found().dock}, {std::min(wanted, frame->width() / 2)}, Qt::Horizontal);
}

void show_found_objects() {
    // Toggling a dock that is already open would close it, hence the test.
    if (found().dock && found().dock->isHidden()) toggle_found_objects();
}

int found_object_count() {
    return int(found().listed.size());
}

// Draws the object's phases over view_grid, one per generation; row is an index into listed. It
// returns false with the grid untouched if the index is out of range or the search is not paused.
// leave_object_view ends the display.
bool show_found_object(int row) {
    if (row < 0 || row >= int(found().listed.size())) return false;
    if (search_state.load() != SEARCH_PAUSED) return false;
    // A last update of an ended thread must not land on top of the object later.
    apply_pending_view_grid();
    const FoundObject& object = found().listed[row].object;
    // The smallest of the object's size, the setting and the grid's storage is used, so an object
    // from a larger search is cut off and no index leaves view_grid.
    const int rows = std::min({object.rows, settings.row_count, view_grid.rows});
    const int cols = std::min({object.cols, settings.col_count, view_grid.cols});
    const int gens =
        std::min(int(object.phases.size()), std::min(settings.gen_count, view_grid.gens));
    // A pattern stores just its own rectangle, so the area is set to off first and the rectangle
    // is drawn over it. Otherwise cells of the search or of the object shown before would remain
    // around it.
    for (int g = 0; g < gens; ++g) {
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) view_grid[g][c][r] = GRID_OFF;
        const Pattern& p = object.phases[g];
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                // Pattern cells count from the pattern's corner: with left 3, x = 2 lands in
                // column 5. Cells beyond the cut area are skipped.
                const int c = p.left + x, r = p.top + y;
                if (c < 0 || c >= cols || r < 0 || r >= rows) continue;
                const uint8_t v = pattern_cell(p, x, y);
                // A cell that is neither on nor off is shown as unknown.
                view_grid[g][c][r] = v == PAT_ON ? GRID_ON : v == PAT_OFF ? GRID_OFF : GRID_UNKNOWN;
            }
        }
    }
    found().object_shown = true;
    invalidate_view(false);
    return true;
}

// Drops the selection and, if an object was shown, returns the grid to the search. The selection
// goes even when nothing was shown, for instance because the search was running when the row was
// chosen.
void leave_object_view() {
    if (found().table && !found().table->selectedItems().isEmpty()) {
        // Unblocked, clearing the selection would enter selection_changed and call this function
        // again. That is also why the buttons are disabled here directly.
        const QSignalBlocker blocker(found().table);
        found().table->clearSelection();
        found().table->setCurrentItem(nullptr);
        enable_row_buttons(false);
    }
    if (!found().object_shown) return;
    found().object_shown = false;
    // Outside a pause the cells are not redrawn here; just the flag is cleared.
    if (search_state.load() == SEARCH_PAUSED) {
        apply_pending_view_grid();
        show_cells();
    }
}

bool object_view_shown() {
    return found().object_shown;
}

// An index out of range gives an empty string, which copy_found_object takes as nothing to copy.
// An unclassified object still gets its text, with the error as a comment in place of the summary.
std::string found_object_rle(int row) {
    if (row < 0 || row >= int(found().listed.size())) return std::string();
    const ListedObject& entry = found().listed[row];
    BlockText text;
    text.name = "Object " + std::to_string(entry.object.number);
    text.rule = entry.object.rule_text;
    if (entry.classified) {
        text.comments = object_comments(entry.info);
        // An apgcode names an object within its rule's census.
        text.comments.push_back("apgcode namespace: " + entry.object.census_rule);
    } else
        text.comments.push_back("not classified: " + entry.error);
    // Only generation 0 is written, trimmed; an object without phases is written as an empty
    // pattern.
    const Pattern gen0 = entry.object.phases.empty() ? Pattern{} : trimmed(entry.object.phases[0]);
    return rle_text(gen0, text);
}

// The four results are set together at the end, so on false the caller's values are unchanged.
// gen0 keeps its place in the box, whereas found_object_rle trims it.
bool chosen_found_object(Pattern& gen0, RuleMap& rule, std::string& rule_text, QString& title) {
    // Only a row the user can see chosen.
    if (!found().dock || found().dock->isHidden()) return false;
    const int row = chosen_row();
    if (row < 0 || row >= int(found().listed.size()) || found().listed[row].object.phases.empty())
        return false;
    const FoundObject& object = found().listed[row].object;
    gen0 = object.phases[0];
    rule = object.rule;
    rule_text = object.rule_text;
    title = QStringLiteral("object %1").arg(object.number);
    return true;
}

// The copy button passes chosen_row() straight in. A -1 yields empty text, and the clipboard keeps
// what it had.
void copy_found_object(int row) {
    const std::string text = found_object_rle(row);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.empty() || clipboard == nullptr) return;
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

// An index out of range gives a default-made ObjectBox, not an error, so a caller who must tell
// the two apart has to check the index.
ObjectBox found_object_box(int row) {
    if (row < 0 || row >= int(found().listed.size())) return ObjectBox{};
    return found().listed[row].box;
}

// Makes the object's box and rule the search settings and its generation 0 the marks in view_grid.
// The range and memory checks come before the first assignment to settings, so an object that
// doesn't fit leaves settings and cells alone. By then, though, an exhausted search has been
// reset, the selection dropped and paste mode cancelled.
bool put_found_object_into_grid(int row) {
    if (row < 0 || row >= int(found().listed.size())) return false;
    // A search that has tried everything holds nothing worth keeping; one that goes on holds the
    // grid, as it does for every edit.
    if (search_state.load() == SEARCH_PAUSED) {
        // Only a search that ended by exhausting its possibilities is reset. A paused search with
        // another result falls through to the refusal below.
        const int result = active_search().own.search_result;
        if (result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START) reset_search();
    }
    if (search_state.load() != SEARCH_NONE) {
        show_status_text(
            QStringLiteral("Into the grid waits: a search is in progress (Ctrl+R resets it)"));
        return false;
    }
    // No search exists at this point, so this just clears the selection and the flag; there are no
    // search cells to bring back.
    leave_object_view();
    cancel_paste_mode();
    const ListedObject& entry = found().listed[row];
    const ObjectBox& box = entry.box;
    struct Limit {
        int SearchSettings::*field;
        int value;
        const char* name;
    };
    // Each entry pairs a settings field with the box's value for it, so that find_setting can look
    // up the allowed range and the message can name the value. The first one out of range ends the
    // attempt.
    const Limit limits[] = {{&SearchSettings::row_count, box.rows, "rows"},
                            {&SearchSettings::col_count, box.cols, "columns"},
                            {&SearchSettings::gen_count, box.gens, "generations"},
                            {&SearchSettings::trans_x, box.trans_x, "columns moved"},
                            {&SearchSettings::trans_y, box.trans_y, "rows moved"}};
    for (const Limit& limit : limits) {
        const SettingInfo* setting = find_setting(limit.field);
        // A field without a SettingInfo has no range to test and passes.
        if (setting && !setting_in_range(*setting, limit.value)) {
            show_status_text(QStringLiteral("Object %1 does not fit the grid: %2 %3")
                                 .arg(entry.object.number)
                                 .arg(limit.value)
                                 .arg(QString::fromUtf8(limit.name)));
            return false;
        }
    }
    // The memory check gets a copy with the box's sizes, so the real settings still hold their old
    // values if it refuses.
    SearchSettings asked = settings;
    asked.row_count = box.rows;
    asked.col_count = box.cols;
    asked.gen_count = box.gens;
    std::string too_large;
    if (!box_fits_memory(asked, 1, too_large)) {
        show_status_text(QStringLiteral("Object %1 does not fit the grid: %2")
                             .arg(entry.object.number)
                             .arg(QString::fromStdString(too_large)));
        return false;
    }
    settings.row_count = box.rows;
    settings.col_count = box.cols;
    settings.gen_count = box.gens;
    settings.trans_x = box.trans_x;
    settings.trans_y = box.trans_y;
    settings.trans_rotation = box.rotation;
    settings.trans_flip = box.flip;
    settings.symmetry = box.symmetry;
    // The marks go into generation 0, so the view moves there to show them.
    settings.view_gen = 0;
    // The loops below index view_grid by the box's sizes without clipping, so the grid must be
    // fitted to the new settings first.
    fit_view_grid();
    // An object without rule text leaves the current rule in place.
    if (!entry.object.rule_text.empty()) settings.rule_string = entry.object.rule_text;
    // clear_planes does nothing while a search exists, so this relies on the SEARCH_NONE check
    // above. The later generations stay unknown, and only generation 0 is filled in.
    clear_planes(0, view_grid.gens - 1);
    // The whole box is set to off before the pattern is drawn, so the empty space around the
    // object is marked as well.
    for (int c = 0; c < box.cols; ++c)
        for (int r = 0; r < box.rows; ++r) view_grid[0][c][r] = GRID_OFF;
    if (!entry.object.phases.empty()) {
        // Only cells that are on are written. Others keep the off from the loop above, even those
        // that show_found_object would show as unknown, and cells outside the box are left out.
        const Pattern& gen0 = entry.object.phases[0];
        for (int y = 0; y < gen0.height; ++y)
            for (int x = 0; x < gen0.width; ++x) {
                const int c = gen0.left + x, r = gen0.top + y;
                if (c >= 0 && c < box.cols && r >= 0 && r < box.rows &&
                    pattern_cell(gen0, x, y) == PAT_ON)
                    view_grid[0][c][r] = GRID_ON;
            }
    }
    // The view is brought up to date after the sizes, the generation and the cells are final, so
    // the centre and layout are worked out for the new box.
    recompute_view_centre();
    update_view_layout(true, true);
    show_generation();
    invalidate_view(true);
    refresh_status_fields();
    note_edits();
    remember_search_settings();
    show_status_text(QStringLiteral("Object %1 is in the grid: %2 x %3 x %4 in %5, generation 0 "
                                    "marked (Ctrl+G searches it)")
                         .arg(entry.object.number)
                         .arg(box.rows)
                         .arg(box.cols)
                         .arg(box.gens)
                         .arg(QString::fromStdString(settings.rule_string)));
    return true;
}
