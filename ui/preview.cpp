// SPDX-License-Identifier: MIT
#include "ui/preview.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "control/pattern_capture.h"
#include "control/run_control.h"
#include "engine/rules.h"
#include "engine/settings.h"
#include "files/object_info.h"
#include "files/rle.h"
#include "ui/app_context.h"
#include "ui/found_objects.h"
#include "ui/window_reports.h"

namespace {

// Generations kept for stepping back; the oldest are dropped beyond it.
constexpr size_t KEPT_GENERATIONS = 4096;
// A generation grown beyond this many cells a side stops the run (a pattern that grows for ever).
constexpr int LARGEST_SIDE = 4096;

struct Preview {
    RuleMap rule{};
    std::string rule_text;
    QString title;
    Pattern first;               // generation 0, trimmed
    std::vector<Pattern> kept;   // the last generations, the shown one last
    int generation = 0;          // of the shown one
    int period = 0;              // first generation back to generation 0's shape, 0: not yet
    int dx = 0, dy = 0;          // its move then
    int died_at = -1;            // first empty generation
    PatternBox seen{0, 0, 0, 0}; // the plane's box of every generation shown so far
};
Preview preview;

class PreviewView;
class PreviewDialog;
PreviewDialog* dialog = nullptr;

const Pattern& shown() {
    return preview.kept.back();
}

void widen_seen(const Pattern& p) {
    if (p.width == 0 || p.height == 0) return;
    PatternBox& s = preview.seen;
    if (s.width == 0) {
        s = {p.left, p.top, p.width, p.height};
        return;
    }
    const int right = std::max(s.x + s.width, p.left + p.width);
    const int bottom = std::max(s.y + s.height, p.top + p.height);
    s.x = std::min(s.x, p.left);
    s.y = std::min(s.y, p.top);
    s.width = right - s.x;
    s.height = bottom - s.y;
}

// The plane around the object: every generation shown so far fits, and generation 0's box is a
// grey frame, so that a moving object is seen to move.
class PreviewView : public QWidget {
  public:
    explicit PreviewView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("preview_view"));
        setMinimumSize(240, 240);
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (preview.kept.empty()) return;
        const PatternBox& s = preview.seen;
        const int columns = std::max(s.width, 1) + 2;
        const int rows = std::max(s.height, 1) + 2;
        const int size = std::clamp(std::min(width() / columns, height() / rows), 1, 16);
        const int x0 = (width() - columns * size) / 2 + size - s.x * size;
        const int y0 = (height() - rows * size) / 2 + size - s.y * size;
        const Pattern& first = preview.first;
        p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        p.drawRect(x0 + first.left * size, y0 + first.top * size, first.width * size - 1,
                   first.height * size - 1);
        const Pattern& g = shown();
        const int gap = size >= 4 ? 1 : 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (pattern_cell(g, x, y) == PAT_ON)
                    p.fillRect(x0 + (g.left + x) * size, y0 + (g.top + y) * size, size - gap,
                               size - gap, QColor(0, 0, 255));
    }
};

class PreviewDialog : public QDialog {
  public:
    explicit PreviewDialog(QWidget* owner) : QDialog(owner) {
        setObjectName(QStringLiteral("preview_window"));
        setModal(false);
        auto* layout = new QVBoxLayout(this);
        view = new PreviewView(this);
        layout->addWidget(view, 1);
        info = new QLabel(this);
        info->setObjectName(QStringLiteral("preview_info"));
        motion = new QLabel(this);
        motion->setObjectName(QStringLiteral("preview_motion"));
        motion->setWordWrap(true);
        layout->addWidget(info);
        layout->addWidget(motion);
        auto* buttons = new QHBoxLayout;
        auto add = [&](const char* text, const char* name, void (*act)()) {
            auto* b = new QPushButton(QString::fromUtf8(text), this);
            b->setObjectName(QString::fromUtf8(name));
            b->setFocusPolicy(Qt::NoFocus); // Space and Enter stay the preview's keys
            b->setAutoDefault(false);
            QObject::connect(b, &QPushButton::clicked, b, act);
            buttons->addWidget(b);
            return b;
        };
        add("&Start", "preview_start", [] { rewind(); });
        add("&Back", "preview_back", [] { step_back(); });
        add("Ste&p", "preview_step", [] { step_on(); });
        run_button = add("&Run", "preview_run", [] { toggle_run(); });
        add("&Copy", "preview_copy", [] {
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(QString::fromStdString(preview_rle()));
        });
        layout->addLayout(buttons);
        timer = new QTimer(this);
        timer->setInterval(120);
        QObject::connect(timer, &QTimer::timeout, this, [] { step_on(); });
        resize(360, 420);
    }

    static void step_on() {
        if (preview.kept.empty() || preview.died_at >= 0) return stop();
        Pattern next = step_pattern(shown(), preview.rule);
        if (next.width > LARGEST_SIDE || next.height > LARGEST_SIDE) return stop();
        ++preview.generation;
        next = trimmed(next);
        if (population(next) == 0 && preview.died_at < 0) preview.died_at = preview.generation;
        if (preview.period == 0 && population(next) > 0 && same_shape(next, preview.first)) {
            preview.period = preview.generation;
            preview.dx = next.left - preview.first.left;
            preview.dy = next.top - preview.first.top;
            stop(); // a whole period is seen: it stops there to be looked at
        }
        widen_seen(next);
        preview.kept.push_back(std::move(next));
        if (preview.kept.size() > KEPT_GENERATIONS) preview.kept.erase(preview.kept.begin());
        dialog->refresh();
    }

    static void step_back() {
        stop();
        if (preview.kept.size() < 2) return;
        preview.kept.pop_back();
        --preview.generation;
        dialog->refresh();
    }

    static void rewind() {
        stop();
        while (preview.kept.size() > 1 && preview.generation > 0) {
            preview.kept.pop_back();
            --preview.generation;
        }
        if (preview.generation > 0) { // the oldest were dropped: from the start again
            preview.kept.assign(1, preview.first);
            preview.generation = 0;
        }
        dialog->refresh();
    }

    static void toggle_run() {
        if (dialog->timer->isActive()) return stop();
        dialog->timer->start();
        dialog->run_button->setText(QStringLiteral("S&top"));
    }

    static void stop() {
        if (!dialog) return;
        dialog->timer->stop();
        dialog->run_button->setText(QStringLiteral("&Run"));
    }

    void refresh() {
        const Pattern& g = shown();
        info->setText(QStringLiteral("Generation %1 · population %2 · %3 × %4 cells")
                          .arg(preview.generation)
                          .arg(population(g))
                          .arg(g.width)
                          .arg(g.height));
        motion->setText(preview_motion_text());
        setWindowTitle(QStringLiteral("Preview: %1 (%2)")
                           .arg(preview.title, QString::fromStdString(preview.rule_text)));
        view->update();
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        const QString text = event->text();
        if (mods == Qt::ControlModifier && event->key() == Qt::Key_C) {
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(QString::fromStdString(preview_rle()));
        } else if (mods) {
            QDialog::keyPressEvent(event);
        } else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Right ||
                   text == QStringLiteral(".")) {
            stop();
            step_on();
        } else if (event->key() == Qt::Key_Left || text == QStringLiteral(",")) {
            step_back();
        } else if (event->key() == Qt::Key_Home) {
            rewind();
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            toggle_run();
        } else {
            QDialog::keyPressEvent(event); // Esc closes
        }
    }
    void hideEvent(QHideEvent* event) override {
        stop();
        QDialog::hideEvent(event);
    }

  public:
    PreviewView* view = nullptr;
    QLabel* info = nullptr;
    QLabel* motion = nullptr;
    QPushButton* run_button = nullptr;
    QTimer* timer = nullptr;
};

QString signed_move(int d, const char* plus, const char* minus) {
    return QStringLiteral("%1 %2").arg(std::abs(d)).arg(QString::fromUtf8(d >= 0 ? plus : minus));
}

} // namespace

void open_preview(const Pattern& gen0, const RuleMap& rule, const std::string& rule_text,
                  const QString& title) {
    if (births_from_nothing(rule)) {
        present_box(app->frame_window, true,
                    QStringLiteral("A rule with B0 cannot be run on an unbounded plane"));
        return;
    }
    Pattern first = trimmed(gen0);
    if (population(first) == 0) {
        present_box(app->frame_window, true, QStringLiteral("There is no ON cell to preview"));
        return;
    }
    // Generation 0's box starts at the plane's origin.
    first = translated(first, -first.left, -first.top);
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            if (pattern_cell(first, x, y) != PAT_ON) set_pattern_cell(first, x, y, PAT_OFF);
    preview = Preview{};
    preview.rule = rule;
    preview.rule_text = rule_text;
    preview.title = title;
    preview.first = first;
    preview.kept.push_back(first);
    widen_seen(first);
    if (!dialog) {
        dialog = new PreviewDialog(app->frame_window);
        QObject::connect(dialog, &QObject::destroyed, [] { dialog = nullptr; });
    }
    PreviewDialog::stop();
    dialog->refresh();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->view->setFocus();
}

void preview_shown_object() {
    Pattern gen0;
    RuleMap rule{};
    std::string rule_text;
    QString title;
    if (chosen_found_object(gen0, rule, rule_text, title)) {
        open_preview(gen0, rule, rule_text, title);
        return;
    }
    apply_pending_view_grid();
    const int gen = std::clamp(settings.view_gen, 0, view_grid.gens - 1);
    const int cols = std::clamp(settings.col_count, 0, view_grid.cols);
    const int rows = std::clamp(settings.row_count, 0, view_grid.rows);
    gen0 = make_pattern(cols, rows);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            if (view_grid[gen][c][r] == GRID_ON) set_pattern_cell(gen0, c, r, PAT_ON);
    rule_text = rule_text_for_patterns(search_state.load() != SEARCH_NONE);
    RuleRecord record;
    std::string error, note;
    if (rule_text.empty() || !read_rule_text(rule_text, record, error, note)) {
        present_box(
            app->frame_window, true,
            QStringLiteral("The rule cannot be run: %1").arg(QString::fromStdString(error)));
        return;
    }
    std::copy(std::begin(record.next), std::end(record.next), rule.begin());
    open_preview(gen0, rule, rule_text, QStringLiteral("generation %1 of the grid").arg(gen));
}

QDialog* preview_window() {
    return dialog;
}

int preview_generation() {
    return preview.generation;
}

Pattern preview_pattern() {
    return preview.kept.empty() ? Pattern{} : shown();
}

QString preview_motion_text() {
    if (preview.died_at >= 0)
        return QStringLiteral("Dies out at generation %1").arg(preview.died_at);
    if (preview.period == 0)
        return QStringLiteral("Not back to its first phase after %1 generations")
            .arg(preview.generation);
    if (preview.dx == 0 && preview.dy == 0)
        return QStringLiteral("Period %1, stays in place").arg(preview.period);
    return QStringLiteral("Period %1, moved %2 and %3: %4")
        .arg(preview.period)
        .arg(signed_move(preview.dx, "right", "left"), signed_move(preview.dy, "down", "up"),
             QString::fromStdString(speed_text(preview.dx, preview.dy, preview.period)));
}

std::string preview_rle() {
    if (preview.kept.empty()) return std::string();
    BlockText text;
    text.name = preview.title.toStdString() + ", generation " + std::to_string(preview.generation);
    text.rule = preview.rule_text;
    Pattern g = shown();
    return rle_text(translated(g, -g.left, -g.top), text);
}
