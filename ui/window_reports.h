// SPDX-License-Identifier: MIT
// The window's side of reporting: boxes, status line, title and repaints, from either thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/report.h"

class QSocketNotifier;
class QString;
class QWidget;

// Shows one "Error" or "Message" box and returns when it is closed. Tests replace it.
extern void (*present_box)(QWidget* owner, bool is_error, const QString& text);
// The default: a modal QMessageBox owned by the frame window.
void present_message_box(QWidget* owner, bool is_error, const QString& text);

// Asks a question with Yes and No (GUI thread); true for Yes. Tests replace it.
extern bool (*ask_yes_no)(QWidget* owner, const QString& text);
bool ask_with_message_box(QWidget* owner, const QString& text);

// The window's report sink: boxes, the status line, the title and repaints reach the widgets
// from either thread (a box from the search thread waits until the GUI thread has shown it).
class WindowReports : public ReportSink {
  public:
    WindowReports();
    ~WindowReports() override;
    void error(std::string_view text) override;
    void message(std::string_view text) override;
    void status(std::string_view text) override;
    void title(std::string_view text) override;
    void repaint(bool erase) override;

    // Reports from another thread wait in this mailbox; that thread makes no Qt call at all. It
    // wakes the GUI thread through a pipe, which a socket notifier watches, and never waits for
    // it, except for a box, which it must wait on until it is closed.
    struct BoxRequest {
        bool is_error;
        std::string text;
        bool done;
    };
    struct Mailbox {
        std::mutex mutex;
        std::condition_variable box_closed;
        std::string status;
        bool status_pending = false;
        std::string title;
        bool title_pending = false;
        bool repaint_pending = false;
        int awake_request = -1; // -1 none, else the last on/off asked for
        BoxRequest* box = nullptr;
    };
    Mailbox mailbox;
    // Made by install_window_reports (GUI thread), closed with the sink, which outlives every
    // thread that reports to it.
    int wake_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> wake_notifier;
};

// Installs the window's report sink (the window's observer, which lives as long as the window),
// its wait_pump and keep_awake.
void install_window_reports(WindowReports* sink);
// Shows a box the search thread is waiting on, if there is one (GUI thread).
void serve_pending_box();
// True while the desktop has been asked to stay awake (for tests).
bool keep_awake_requested();
