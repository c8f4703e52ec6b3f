// The strip along the bottom of the window: generation number, generation scroll bar, status line.
#pragma once

#include <QWidget>

class Toolbar : public QWidget {
    Q_OBJECT
  public:
    explicit Toolbar(QWidget* parent);

  protected:
    void resizeEvent(QResizeEvent* event) override;
};

constexpr int TOOLBAR_HEIGHT = 24;

// Creates the three controls for a toolbar of the given width and shows the generation.
void create_toolbar_controls(Toolbar* toolbar, int width);
// A scroll code of the generation scroll bar (codes as the platform's SB_ values).
void generation_scroll(int code, int position);
// Sets the status line's text (GUI thread).
void show_status_text(const QString& text);
// Shows the numbers of a running search after the status text; empty takes them off (GUI thread).
void show_status_progress(const QString& numbers);
