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

using Preview = PreviewSession::Run;

// Every function here works on this one run, which open_preview replaces as a whole. It reaches
// through app without a check, so app must be set before any call.
Preview& preview_run() {
    return app->preview.run;
}

class PreviewView;
// The dialog's members call the_dialog() inside the class body, while its definition needs the
// finished class for the cast; hence the declaration up here and the body below the class.
class PreviewDialog;
// The session's preview window, null until it is first opened (and once the frame window has
// destroyed it).
PreviewDialog* the_dialog();

// Needs a kept generation: back() on an empty vector is undefined, so callers that may run before
// the first preview test kept first. The reference dies with the next change to kept.
const Pattern& shown() {
    return preview_run().kept.back();
}

// Grows the seen box to the union of itself and p's box. An empty pattern adds nothing, and a seen
// width of 0 means that no box is there yet, so p's box is taken as it is. From (0, 0) 3 × 3, a
// pattern at (1, 1) of 3 × 3 gives (0, 0) 4 × 4.
void widen_seen(const Pattern& p) {
    if (p.width == 0 || p.height == 0) return;
    PatternBox& s = preview_run().seen;
    if (s.width == 0) {
        s = {p.left, p.top, p.width, p.height};
        return;
    }
    // The far edges are worked out before s.x and s.y move, because the old width and height count
    // from the old corner.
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
    // Draws from the run alone, so whatever changes the run must ask for an update. Before the
    // first generation is kept, the view stays plain white.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (preview_run().kept.empty()) return;
        const PatternBox& s = preview_run().seen;
        // One empty cell on each side of the seen box, and at least one cell inside it, which
        // keeps the divisions below away from zero.
        const int columns = std::max(s.width, 1) + 2;
        const int rows = std::max(s.height, 1) + 2;
        // The largest whole cell size that fits both ways, held to 1 to 16 pixels. In a 240 × 240
        // view a 3 × 3 box gives 240 / 5 = 48, cut to 16; a 98 × 98 box gives 240 / 100 = 2. At 1
        // pixel a larger box runs over the edges.
        const int size = std::clamp(std::min(width() / columns, height() / rows), 1, 16);
        // The pixel where plane column 0 begins, with the box centred. With a width of 240, size
        // 16, s.x = -2 and s.width = 3 it is 80 + 16 + 32 = 128, so column -2 is drawn at 96, one
        // margin cell inside the 80.
        const int x0 = (width() - columns * size) / 2 + size - s.x * size;
        const int y0 = (height() - rows * size) / 2 + size - s.y * size;
        const Pattern& first = preview_run().first;
        p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        // A one-pixel outline covers one pixel more than the width and height given, so the 1 is
        // taken off to end the frame on the last pixel of the box.
        p.drawRect(x0 + first.left * size, y0 + first.top * size, first.width * size - 1,
                   first.height * size - 1);
        const Pattern& g = shown();
        // From 4 pixels up, a white line separates neighbouring cells. Smaller cells are filled
        // whole; at size 1 a gap would leave nothing to draw.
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
        // act is a plain function pointer, so the button lambdas capture nothing and the dialog's
        // actions are static members that find the dialog through the_dialog().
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

    // One generation on, for the button, the keys and the timer alike. With nothing to run, after
    // the pattern has died, or when the result is too large, it only ends the run and leaves the
    // shown generation as it was.
    static void step_on() {
        if (preview_run().kept.empty() || preview_run().died_at >= 0) return stop();
        Pattern next = step_pattern(shown(), preview_run().rule);
        if (next.width > LARGEST_SIDE || next.height > LARGEST_SIDE) return stop();
        ++preview_run().generation;
        next = trimmed(next);
        // The empty generation is still kept and shown below; the death noted here makes the next
        // call stop at the top.
        if (population(next) == 0 && preview_run().died_at < 0)
            preview_run().died_at = preview_run().generation;
        // Compares with generation 0 only until the first match, so a run started again afterwards
        // goes on past later periods. A shape back at generation 4 with its corner at (1, 1) gives
        // period 4 and a move of 1, 1, since generation 0's corner is (0, 0).
        if (preview_run().period == 0 && population(next) > 0 &&
            same_shape(next, preview_run().first)) {
            preview_run().period = preview_run().generation;
            preview_run().dx = next.left - preview_run().first.left;
            preview_run().dy = next.top - preview_run().first.top;
            stop(); // a whole period is seen: it stops there to be looked at
        }
        // Has to come before the push, which moves next away.
        widen_seen(next);
        preview_run().kept.push_back(std::move(next));
        // One generation is added for each call, so dropping one is enough to hold the limit. The
        // shown one is at the back and is not touched.
        if (preview_run().kept.size() > KEPT_GENERATIONS)
            preview_run().kept.erase(preview_run().kept.begin());
        the_dialog()->refresh();
    }

    // Stops first, or the timer would step forward again. The oldest kept generation is never
    // popped, so shown() still has something to return; the seen box is not narrowed, so the scale
    // does not jump.
    static void step_back() {
        stop();
        if (preview_run().kept.size() < 2) return;
        preview_run().kept.pop_back();
        --preview_run().generation;
        the_dialog()->refresh();
    }

    // Pops back as far as the kept generations reach. At generation 5000 they are 905 to 5000, so
    // popping ends at 905 and generation 0 has to come from the copy in first.
    static void rewind() {
        stop();
        while (preview_run().kept.size() > 1 && preview_run().generation > 0) {
            preview_run().kept.pop_back();
            --preview_run().generation;
        }
        if (preview_run().generation > 0) { // the oldest were dropped: from the start again
            preview_run().kept.assign(1, preview_run().first);
            preview_run().generation = 0;
        }
        the_dialog()->refresh();
    }

    // Starting does not ask whether the run can go on: after a death the first tick of the timer
    // stops it again.
    static void toggle_run() {
        if (the_dialog()->timer->isActive()) return stop();
        the_dialog()->timer->start();
        the_dialog()->run_button->setText(QStringLiteral("S&top"));
    }

    // Harmless when nothing runs or no dialog exists, so the other actions call it without asking.
    // It keeps the button's text in step with the timer.
    static void stop() {
        PreviewDialog* dialog = the_dialog();
        if (!dialog) return;
        dialog->timer->stop();
        dialog->run_button->setText(QStringLiteral("&Run"));
    }

    // Needs at least one kept generation. Called after each change of the run, since labels, title
    // and view hold no link to it.
    void refresh() {
        const Pattern& g = shown();
        info->setText(QStringLiteral("Generation %1 · population %2 · %3 × %4 cells")
                          .arg(preview_run().generation)
                          .arg(population(g))
                          .arg(g.width)
                          .arg(g.height));
        motion->setText(preview_motion_text());
        setWindowTitle(
            QStringLiteral("Preview: %1 (%2)")
                .arg(preview_run().title, QString::fromStdString(preview_run().rule_text)));
        view->update();
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only Ctrl and Alt are looked at, so Shift or the number pad does not keep a key from
        // working.
        const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        const QString text = event->text();
        if (mods == Qt::ControlModifier && event->key() == Qt::Key_C) {
            if (QClipboard* c = QGuiApplication::clipboard())
                c->setText(QString::fromStdString(preview_rle()));
        } else if (mods) {
            QDialog::keyPressEvent(event);
        } else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Right ||
                   text == QStringLiteral(".")) {
            // A step by hand ends a running preview, so the timer does not move on from the
            // generation just asked for.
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
    // Closing the dialog hides it and keeps the run, so the timer must be stopped here or it would
    // go on stepping unseen.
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

// The cast holds because open_preview stores a PreviewDialog in this pointer. Null is returned
// when app itself is gone, which stop() relies on.
PreviewDialog* the_dialog() {
    return app ? static_cast<PreviewDialog*>(app->preview.dialog) : nullptr;
}

// The sign picks the word and the number is shown without it: -3 with "right" and "left" gives "3
// left". Zero takes the plus word, so a move straight up by 2 reads "0 right and 2 up".
QString signed_move(int d, const char* plus, const char* minus) {
    return QStringLiteral("%1 %2").arg(std::abs(d)).arg(QString::fromUtf8(d >= 0 ? plus : minus));
}

} // namespace

void open_preview(const Pattern& gen0, const RuleMap& rule, const std::string& rule_text,
                  const QString& title) {
    // With B0, dead cells without live neighbours come alive, so the empty plane around the object
    // would fill without end.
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
    // Any cell that is not ON becomes OFF, so the run starts from two states only, and later
    // shapes are compared with such a pattern.
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            if (pattern_cell(first, x, y) != PAT_ON) set_pattern_cell(first, x, y, PAT_OFF);
    // A fresh run also clears the period, the death and the seen box of the object previewed
    // before.
    app->preview.run = Preview{};
    preview_run().rule = rule;
    preview_run().rule_text = rule_text;
    preview_run().title = title;
    preview_run().first = first;
    preview_run().kept.push_back(first);
    widen_seen(first);
    if (!app->preview.dialog) {
        app->preview.dialog = new PreviewDialog(app->frame_window);
        // The frame window owns the dialog and may delete it; the pointer is cleared so that the
        // next preview builds a new one. app is tested because it may be gone by then.
        QObject::connect(app->preview.dialog, &QObject::destroyed, [] {
            if (app) app->preview.dialog = nullptr;
        });
    }
    PreviewDialog* dialog = the_dialog();
    // A reused dialog may still be running the object before; its timer must not step the new one.
    PreviewDialog::stop();
    dialog->refresh();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The view handles no keys itself, so they pass on to the dialog's keyPressEvent. With the
    // focus here, no button takes them.
    dialog->view->setFocus();
}

// Tries the found object first; when none is chosen, builds a pattern and a rule table from the
// grid. Both ways end in open_preview, which makes the checks on B0 and on an empty pattern.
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
    // The settings may name a larger area than the view grid holds, so generation, columns and
    // rows are cut to the grid before they index it.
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
    return app ? app->preview.dialog : nullptr;
}

int preview_generation() {
    return preview_run().generation;
}

Pattern preview_pattern() {
    return preview_run().kept.empty() ? Pattern{} : shown();
}

// A death is told before a period, and a period before the count of generations so far. Period 4
// with a move of 0, 0 reads "Period 4, stays in place".
QString preview_motion_text() {
    if (preview_run().died_at >= 0)
        return QStringLiteral("Dies out at generation %1").arg(preview_run().died_at);
    if (preview_run().period == 0)
        return QStringLiteral("Not back to its first phase after %1 generations")
            .arg(preview_run().generation);
    if (preview_run().dx == 0 && preview_run().dy == 0)
        return QStringLiteral("Period %1, stays in place").arg(preview_run().period);
    return QStringLiteral("Period %1, moved %2 and %3: %4")
        .arg(preview_run().period)
        .arg(signed_move(preview_run().dx, "right", "left"),
             signed_move(preview_run().dy, "down", "up"),
             QString::fromStdString(
                 speed_text(preview_run().dx, preview_run().dy, preview_run().period)));
}

// Moves the shown generation to the origin first: one at (5, 2) is shifted by (-5, -2), so its
// place on the plane is not part of the RLE. Empty before the first preview.
std::string preview_rle() {
    if (preview_run().kept.empty()) return std::string();
    BlockText text;
    text.name = preview_run().title.toStdString() + ", generation " +
                std::to_string(preview_run().generation);
    text.rule = preview_run().rule_text;
    Pattern g = shown();
    return rle_text(translated(g, -g.left, -g.top), text);
}
