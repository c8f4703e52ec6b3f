// SPDX-License-Identifier: MIT
// The window's side of reporting: boxes, status line, title and repaints, from either thread.
#pragma once

#include <string_view>

#include "engine/report.h"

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
    void error(std::string_view text) override;
    void message(std::string_view text) override;
    void status(std::string_view text) override;
    void title(std::string_view text) override;
    void repaint(bool erase) override;
};

// Installs the window's report sink (the window's observer, which lives as long as the window),
// its wait_pump and keep_awake.
void install_window_reports(WindowReports* sink);
// Shows a box the search thread is waiting on, if there is one (GUI thread).
void serve_pending_box();
// True while the desktop has been asked to stay awake (for tests).
bool keep_awake_requested();
