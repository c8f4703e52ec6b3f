// SPDX-License-Identifier: MIT
#include "ui/frame_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "files/dump_file.h"
#include "files/rle.h"
#include "ui/app_context.h"
#include "ui/commands.h"
#include "ui/file_dialogs.h"
#include "ui/found_objects.h"
#include "ui/grid_input.h"
#include "ui/grid_view.h"
#include "ui/history.h"
#include "ui/progress.h"
#include "ui/remembered.h"
#include "ui/ship_search_run.h"
#include "ui/toolbar.h"
#include "ui/view_api.h"
#include "ui/window_reports.h"

FrameWindow::FrameWindow() {
    setWindowTitle(QStringLiteral("Quorvex"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quorvex.png")));
    create_drawing_tools();
    setAcceptDrops(true);
}

FrameWindow::~FrameWindow() {
    delete_drawing_tools();
    if (app) {
        // The base class deletes the child widgets only after this body; with the pointers
        // cleared, resizeEvent and repaint_cells return early instead of reaching a dying widget.
        app->view_window = nullptr;
        app->toolbar_window = nullptr;
        app->generation_label = nullptr;
        app->generation_scroll_bar = nullptr;
        app->status_text = nullptr;
        app->frame_window = nullptr;
    }
}

// A search in progress is offered for saving first; a running search that is not saved is
// stopped after the loop ends.
void FrameWindow::closeEvent(QCloseEvent* event) {
    if (confirm_close()) {
        // A spaceship search keeps nothing worth saving: it stops after its step.
        stop_ship_search();
        save_window_layout();
        remember_search_settings();
        event->accept();
    } else {
        event->ignore();
    }
}

namespace {

QString dropped_file(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

bool dropped_file_is_state(const QString& path) {
    if (path.endsWith(QStringLiteral(".qrd"), Qt::CaseInsensitive)) return true;
    PatternFile file;
    std::string error;
    return !read_pattern_file(path.toStdString(), file, error);
}

void FrameWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FrameWindow::dropEvent(QDropEvent* event) {
    const QString path = dropped_file(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    remember_folder_of(path);
    if (dropped_file_is_state(path)) {
        open_file_without_dialog(true, path, -1, -1);
        return;
    }
    // The pattern is shown in paste mode on the cell it was dropped on, to be placed as a paste.
    const QPoint at = app->view_window->viewport()->mapFrom(this, event->position().toPoint());
    int column = -1, row = -1;
    if (!cell_at_point(at.x(), at.y(), column, row)) column = row = -1;
    open_file_without_dialog(false, path, column, row);
}

void FrameWindow::wheelEvent(QWheelEvent* event) {
    wheel_step(event->angleDelta().y());
    event->accept();
}

void FrameClient::resizeEvent(QResizeEvent*) {
    if (!app || !app->view_window || !app->toolbar_window) return;
    const int w = width();
    const int h = height();
    const int strip = std::min(h, toolbar_height(w));
    app->view_window->setGeometry(0, 0, w, h - strip);
    app->toolbar_window->setGeometry(0, h - strip, w, strip);
}

void create_ui_font() {
    // In points, as the desktop's own status bars: it grows with the screen's scale.
    QFont* font = new QFont(QApplication::font("QStatusBar"));
    delete app->ui_font;
    app->ui_font = font;
}

QSize first_window_size() {
    const QSize wanted(800, 600);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return wanted;
    // Room for the window manager's frame, so that the whole window is on the screen.
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    return wanted.boundedTo(room);
}

namespace {

// The toolbar's scroll bar takes the wheel too: it steps the generation like everywhere else.
class WheelToFrame : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        wheel_step(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // True ends the event here, so the bar does not also move its own value.
        return true;
    }
};

} // namespace

bool create_main_windows() {
    create_app_context();
    // The window's search runs on the session's thread; control's own is the tool's.
    use_search_runner(&app->search_runner);
    app->cell_width = app->cell_height = DEFAULT_CELL_SIZE;
    app->scroll_x = app->scroll_y = 0;
    on_settings_reset = recompute_view_centre;
    reset_settings_to_defaults();
    restore_search_settings();
    recompute_view_centre();
    app->search_observer = std::make_unique<WindowObserver>();
    install_window_reports(app->search_observer.get());
    choose_save_file = choose_save_file_dialog;
    observe_active_search(app->search_observer.get());
    create_ui_font();

    FrameWindow* frame = new FrameWindow;
    app->frame_window = frame;
    build_menu(frame);
    create_found_objects_dock(frame);
    FrameClient* client = new FrameClient(frame);
    frame->setCentralWidget(client);
    frame->resize(first_window_size());

    const int w = client->width();
    app->view_window = new GridView(client);
    app->toolbar_window = new Toolbar(client);
    create_toolbar_controls(app->toolbar_window, w);
    QResizeEvent placed(client->size(), client->size());
    QApplication::sendEvent(client, &placed);
    app->generation_scroll_bar->installEventFilter(new WheelToFrame(app->generation_scroll_bar));
    install_shortcuts();

    update_view_layout(true, true);
    restore_window_layout();
    update_view_layout(true, true);
    clear_edit_history();
    frame->show();
    app->view_window->setFocus();
    return true;
}

void destroy_main_windows() {
    stop_ship_search();
    shutdown_search();
    if (!app) return;
    delete app->frame_window;
    delete app->ui_font;
    app->ui_font = nullptr;
    observe_active_search(nullptr);
    install_report_sink(nullptr);
    use_search_runner(nullptr); // its thread was joined by shutdown_search
    free_app_context();
}
