#include "ui/window_reports.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMainWindow>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "control/run_control.h"
#include "engine/report.h"
#include "ui/app_context.h"
#include "ui/grid_view.h"
#include "ui/toolbar.h"

void (*present_box)(QWidget* owner, bool is_error, const QString& text) = present_message_box;

namespace {

bool on_gui_thread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Queued calls go to the application object, which outlives every window.
template <typename F> void run_on_gui_thread(F&& f) {
    if (on_gui_thread())
        f();
    else if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f),
                                  Qt::QueuedConnection);
}

// A box the search thread waits on. It is shown by whichever comes first on the GUI thread, the
// queued call or wait_pump; taking it out of the slot under the lock makes that happen once.
struct BoxRequest {
    bool is_error;
    QString text;
    bool done;
};
std::mutex box_mutex;
std::condition_variable box_closed;
BoxRequest* pending_box = nullptr;

void show_box(bool is_error, const char16_t* text) {
    const QString shown = QString::fromUtf16(text);
    if (on_gui_thread()) {
        present_box(app ? app->frame_window : nullptr, is_error, shown);
        return;
    }
    BoxRequest request{is_error, shown, false};
    {
        std::lock_guard<std::mutex> lock(box_mutex);
        pending_box = &request;
    }
    run_on_gui_thread([] { serve_pending_box(); });
    std::unique_lock<std::mutex> lock(box_mutex);
    box_closed.wait(lock, [&request] { return request.done; });
}

// Texts from the search thread arrive later than the GUI thread's own: a queued text that is
// older than one already shown is dropped, so that e.g. the empty status of Reset stays.
std::atomic<uint64_t> status_serial{0};
uint64_t status_shown = 0;
std::atomic<uint64_t> title_serial{0};
uint64_t title_shown = 0;

void sink_error(const char16_t* text) {
    show_box(true, text);
}
void sink_message(const char16_t* text) {
    show_box(false, text);
}

void sink_status(const char16_t* text) {
    const uint64_t serial = ++status_serial;
    run_on_gui_thread([serial, shown = QString::fromUtf16(text)] {
        if (serial < status_shown) return;
        status_shown = serial;
        show_status_text(shown);
    });
}

void sink_title(const char16_t* text) {
    const uint64_t serial = ++title_serial;
    run_on_gui_thread([serial, shown = QString::fromUtf16(text)] {
        if (serial < title_shown) return;
        title_shown = serial;
        if (app && app->frame_window) app->frame_window->setWindowTitle(shown);
    });
}

void sink_repaint(bool) {
    run_on_gui_thread([] {
        if (app && app->view_window) app->view_window->viewport()->update();
    });
}

// Screen saver inhibition over the session bus; nothing at all without a session bus.
bool awake_wanted = false;
bool inhibit_in_flight = false;
uint inhibit_cookie = 0;
bool cookie_held = false;

const char* const SAVER_SERVICE = "org.freedesktop.ScreenSaver";
const char* const SAVER_PATH = "/org/freedesktop/ScreenSaver";

void release_cookie() {
    if (!cookie_held) return;
    cookie_held = false;
    QDBusMessage call = QDBusMessage::createMethodCall(SAVER_SERVICE, SAVER_PATH, SAVER_SERVICE,
                                                       QStringLiteral("UnInhibit"));
    call << inhibit_cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

void request_inhibit() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(SAVER_SERVICE, SAVER_PATH, SAVER_SERVICE,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Quorvex") << QStringLiteral("A search is running");
    inhibit_in_flight = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        inhibit_in_flight = false;
        if (!reply.isError()) {
            inhibit_cookie = reply.value();
            cookie_held = true;
        }
        // The search may have stopped (or stopped and started again) while we waited.
        if (!awake_wanted) release_cookie();
        w->deleteLater();
    });
}

void window_keep_awake(bool on) {
    run_on_gui_thread([on] {
        if (on == awake_wanted) return;
        awake_wanted = on;
        if (on) {
            if (!cookie_held && !inhibit_in_flight) request_inhibit();
        } else {
            release_cookie();
        }
    });
}

} // namespace

void present_message_box(QWidget* owner, bool is_error, const QString& text) {
    QMessageBox box(is_error ? QMessageBox::Warning : QMessageBox::Information,
                    is_error ? QStringLiteral("Error") : QStringLiteral("Message"), text,
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void serve_pending_box() {
    BoxRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(box_mutex);
        request = pending_box;
        pending_box = nullptr;
    }
    if (!request) return;
    present_box(app ? app->frame_window : nullptr, request->is_error, request->text);
    {
        std::lock_guard<std::mutex> lock(box_mutex);
        request->done = true;
    }
    box_closed.notify_all();
}

bool keep_awake_requested() {
    return awake_wanted;
}

void install_window_reports() {
    install_report_sink({sink_error, sink_message, sink_status, sink_title, sink_repaint});
    wait_pump = serve_pending_box;
    keep_awake = window_keep_awake;
}
