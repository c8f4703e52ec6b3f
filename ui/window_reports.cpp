// SPDX-License-Identifier: MIT
#include "ui/window_reports.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMainWindow>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "control/run_control.h"
#include "engine/report.h"
#include "ui/app_context.h"
#include "ui/commands.h"
#include "ui/found_objects.h"
#include "ui/grid_view.h"
#include "ui/progress.h"
#include "ui/toolbar.h"

void (*present_box)(QWidget* owner, bool is_error, const QString& text) = present_message_box;
bool (*ask_yes_no)(QWidget* owner, const QString& text) = ask_with_message_box;

namespace {

bool on_gui_thread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

using BoxRequest = WindowReports::BoxRequest;

// The window session's sink (its search observer); null without a window.
WindowReports* session_reports() {
    return app ? app->search_observer.get() : nullptr;
}

void wake_gui_thread(const WindowReports& r) {
    if (r.wake_pipe[1] < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up; the GUI thread reads the whole mailbox each time.
    [[maybe_unused]] const ssize_t written = write(r.wake_pipe[1], &byte, 1);
}

void apply_keep_awake(bool on);
void serve_box_of(WindowReports& r);

// GUI thread: everything waiting in the mailbox, the box last.
void deliver_mail_of(WindowReports& r) {
    WindowReports::Mailbox& mailbox = r.mailbox;
    if (r.wake_pipe[0] >= 0) {
        char sink[64];
        while (read(r.wake_pipe[0], sink, sizeof sink) > 0) {
        }
    }
    std::string status;
    std::string title;
    bool status_pending = false;
    bool title_pending = false;
    bool repaint_pending = false;
    int awake_request = -1;
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        std::swap(status, mailbox.status);
        std::swap(title, mailbox.title);
        status_pending = std::exchange(mailbox.status_pending, false);
        title_pending = std::exchange(mailbox.title_pending, false);
        repaint_pending = std::exchange(mailbox.repaint_pending, false);
        awake_request = std::exchange(mailbox.awake_request, -1);
    }
    // The objects before the status that announces them.
    deliver_found_objects();
    if (status_pending) show_status_text(QString::fromStdString(status));
    if (title_pending && app && app->frame_window)
        app->frame_window->setWindowTitle(QString::fromStdString(title));
    if (repaint_pending && app && app->view_window) app->view_window->viewport()->update();
    if (awake_request >= 0) apply_keep_awake(awake_request == 1);
    serve_box_of(r);
}

// What control calls while it waits for the search thread (wait_pump) has no context: the
// session's sink.
void deliver_mail() {
    if (WindowReports* r = session_reports()) deliver_mail_of(*r);
}

// The engine's texts are UTF-8; they become the window's strings here and nowhere else.
QString window_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void show_box(WindowReports& r, bool is_error, std::string_view text) {
    WindowReports::Mailbox& mailbox = r.mailbox;
    if (on_gui_thread()) {
        present_box(app ? app->frame_window : nullptr, is_error, window_text(text));
        return;
    }
    BoxRequest request{is_error, std::string(text), false};
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        mailbox.box = &request;
    }
    wake_gui_thread(r);
    std::unique_lock<std::mutex> lock(mailbox.mutex);
    mailbox.box_closed.wait(lock, [&request] { return request.done; });
}

// Texts come at the moments the numbers change (an object found, a screen update, Prepare, a
// pause): the thread that owns the search samples them. The GUI thread owns it unless a search
// thread runs.
void sample_if_owner() {
    if (!on_gui_thread() || search_state.load() != SEARCH_RUNNING) sample_search_progress();
}

// A text the GUI thread sets itself is newer than one still waiting in the mailbox, which is
// then dropped (so that e.g. the empty status of Reset is not overwritten by a stopped thread).
void sink_status(WindowReports& r, std::string_view text) {
    WindowReports::Mailbox& mailbox = r.mailbox;
    sample_if_owner();
    if (on_gui_thread()) {
        {
            std::lock_guard<std::mutex> lock(mailbox.mutex);
            mailbox.status_pending = false;
        }
        show_status_text(window_text(text));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        mailbox.status = std::string(text);
        mailbox.status_pending = true;
    }
    wake_gui_thread(r);
}

void sink_title(WindowReports& r, std::string_view text) {
    WindowReports::Mailbox& mailbox = r.mailbox;
    sample_if_owner();
    if (on_gui_thread()) {
        {
            std::lock_guard<std::mutex> lock(mailbox.mutex);
            mailbox.title_pending = false;
        }
        if (app && app->frame_window) app->frame_window->setWindowTitle(window_text(text));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        mailbox.title = std::string(text);
        mailbox.title_pending = true;
    }
    wake_gui_thread(r);
}

void sink_repaint(WindowReports& r) {
    WindowReports::Mailbox& mailbox = r.mailbox;
    if (on_gui_thread()) {
        if (app && app->view_window) app->view_window->viewport()->update();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        mailbox.repaint_pending = true;
    }
    wake_gui_thread(r);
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
    // Without a session bus there is nobody to ask (and no bus thread is started).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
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

void apply_keep_awake(bool on) {
    if (on == awake_wanted) return;
    awake_wanted = on;
    if (on) {
        if (!cookie_held && !inhibit_in_flight) request_inhibit();
    } else {
        release_cookie();
    }
}

void window_keep_awake(bool on) {
    if (on_gui_thread()) {
        apply_keep_awake(on);
        return;
    }
    WindowReports* r = session_reports();
    if (!r) return;
    {
        std::lock_guard<std::mutex> lock(r->mailbox.mutex);
        r->mailbox.awake_request = on ? 1 : 0;
    }
    wake_gui_thread(*r);
}

void serve_box_of(WindowReports& r) {
    WindowReports::Mailbox& mailbox = r.mailbox;
    BoxRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        request = std::exchange(mailbox.box, nullptr);
    }
    if (!request) return;
    present_box(app ? app->frame_window : nullptr, request->is_error,
                QString::fromStdString(request->text));
    {
        std::lock_guard<std::mutex> lock(mailbox.mutex);
        request->done = true;
    }
    mailbox.box_closed.notify_all();
    restore_grid_focus();
}

} // namespace

void present_message_box(QWidget* owner, bool is_error, const QString& text) {
    QMessageBox box(is_error ? QMessageBox::Warning : QMessageBox::Information,
                    is_error ? QStringLiteral("Error") : QStringLiteral("Message"), text,
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool ask_with_message_box(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvex"), text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void serve_pending_box() {
    if (WindowReports* r = session_reports()) serve_box_of(*r);
}

bool keep_awake_requested() {
    return awake_wanted;
}

WindowReports::WindowReports() = default;

WindowReports::~WindowReports() {
    wake_notifier.reset();
    for (int& fd : wake_pipe)
        if (fd >= 0) ::close(std::exchange(fd, -1));
}

void WindowReports::error(std::string_view text) {
    show_box(*this, true, text);
}
void WindowReports::message(std::string_view text) {
    show_box(*this, false, text);
}
void WindowReports::status(std::string_view text) {
    sink_status(*this, text);
}
void WindowReports::title(std::string_view text) {
    sink_title(*this, text);
}
void WindowReports::repaint(bool) {
    sink_repaint(*this);
}

void install_window_reports(WindowReports* sink) {
    if (sink->wake_pipe[0] < 0 && pipe2(sink->wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
        sink->wake_notifier =
            std::make_unique<QSocketNotifier>(sink->wake_pipe[0], QSocketNotifier::Read);
        QObject::connect(sink->wake_notifier.get(), &QSocketNotifier::activated,
                         sink->wake_notifier.get(), [sink] { deliver_mail_of(*sink); });
    }
    install_report_sink(sink);
    wait_pump = deliver_mail;
    keep_awake = window_keep_awake;
}
