// SPDX-License-Identifier: MIT
// The window's side of reporting: boxes, status line, title and repaints, from either thread.
#pragma once

class QString;
class QWidget;

// Shows one "Error" or "Message" box and returns when it is closed. Tests replace it.
extern void (*present_box)(QWidget* owner, bool is_error, const QString& text);
// The default: a modal QMessageBox owned by the frame window.
void present_message_box(QWidget* owner, bool is_error, const QString& text);

// Asks a question with Yes and No (GUI thread); true for Yes. Tests replace it.
extern bool (*ask_yes_no)(QWidget* owner, const QString& text);
bool ask_with_message_box(QWidget* owner, const QString& text);

// Installs the report sink, wait_pump and keep_awake of the window.
void install_window_reports();
// Shows a box the search thread is waiting on, if there is one (GUI thread).
void serve_pending_box();
// True while the desktop has been asked to stay awake (for tests).
bool keep_awake_requested();
