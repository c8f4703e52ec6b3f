// SPDX-License-Identifier: MIT
// The top-level window: menu, grid view above the status strip, and the program's start-up.
#pragma once

#include <QMainWindow>

class FrameWindow : public QMainWindow {
    Q_OBJECT
  public:
    FrameWindow();
    ~FrameWindow() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // A state file or a pattern dropped on the window opens (a pattern in paste mode where it was
    // dropped).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// What a dropped file is opened as: a state file (by its suffix .qrd, or when it reads as no
// pattern) or a pattern.
bool dropped_file_is_state(const QString& path);

// The central area that keeps the view above the toolbar on every resize.
class FrameClient : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

// Font of the toolbar's texts: the desktop's status-bar font, in points, so that it follows the
// screen's scale.
void create_ui_font();
// 800 × 600, or less on a screen with less room (at a large scale factor).
QSize first_window_size();
// Defaults, font, frame, view and toolbar, the search's observer; shows the frame. False when a
// window is missing.
bool create_main_windows();
// Stops a running search, then frees the windows, the font and the record (after the loop).
void destroy_main_windows();
