// SPDX-License-Identifier: MIT
#include "ui/toolbar.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

#include "control/run_control.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/grid_view.h"
#include "ui/progress.h"
#include "ui/view_api.h"

namespace {

constexpr int GENERATION_LABEL_CHARS = 4; // "18" and room
constexpr int GENERATION_BAR_WIDTH = 80;
constexpr int GAP = 2;

// Indexed by StatusField, so the order must follow the enum. The names also become the labels'
// object names, "status_rule" for the first.
const char* const FIELD_NAMES[FIELD_COUNT] = {"rule",         "size", "motion",  "state",
                                              "calculations", "rate", "objects", "columns"};
const char* const FIELD_TIPS[FIELD_COUNT] = {
    "The rule searched",
    "Rows × columns × period",
    "Translation per period (columns right, rows down), its transform, and the symmetry",
    "What the search is doing",
    "Calculations (conflicts for the SAT solver) so far",
    "Calculations a second while the search runs",
    "Objects found since Prepare",
    "Columns whose cells are all decided",
};
// Indexed by the settings' symmetry number; motion_text checks the range before it looks here.
const char* const SYMMETRY_TEXT[SYMMETRY_COUNT] = {
    "no symmetry", "Mirror-X",    "Mirror-Y",      "Diagonal-Forward", "Diagonal-Backward",
    "Origin",      "Mirror-Both", "Diagonal-Both", "90° rotational",   "8-fold"};
// Indexed by the rotation (0 to 3) plus 4 for a flip. Each text but the empty first brings its own
// leading comma, because motion_text appends it straight to the translation.
const char* const TRANSFORM_TEXT[8] = {"",
                                       ", rotate 90",
                                       ", rotate 180",
                                       ", rotate 270",
                                       ", flip horizontal",
                                       ", flip backward diagonal",
                                       ", flip vertical",
                                       ", flip forward diagonal"};

// The parent owns the label. Plain text keeps Qt from reading a rule or message that contains
// angle brackets as rich text.
QLabel* make_bordered_label(QWidget* parent, const QString& text) {
    QLabel* label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setTextFormat(Qt::PlainText);
    label->setMargin(1);
    if (app->ui_font) label->setFont(*app->ui_font);
    return label;
}

// Of the 6 extra pixels, 4 go to the label's frame and margin, one pixel of each above and below
// the text.
int line_height() {
    const QFontMetrics metrics(app->ui_font ? *app->ui_font : QApplication::font());
    return metrics.height() + 6;
}

// The width a label needs for its whole text, and never less than it needed before.
int needed_width(QLabel* label, int& widest) {
    // Each label is one line high, so only the text before the first line break counts.
    const QString text = label->text().section(QLatin1Char('\n'), 0, 0);
    // widest refers to the field's entry in status_fields.widths, so a pass that only measures
    // raises it too. It falls back only when create_toolbar_controls sets it to 0.
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(text) + 10);
    return widest;
}

// Places the controls (when apply) and returns the height they take at that width.
int lay_out(int width, bool apply) {
    if (!app || !app->generation_label) return line_height() + 2;
    const int h = line_height();
    // The label is sized for four zeros rather than its present number, so the scroll bar beside
    // it does not shift as the generation changes.
    const int label_width = app->generation_label->fontMetrics().horizontalAdvance(
                                QString(GENERATION_LABEL_CHARS, u'0')) +
                            10;
    const int message_left = 1 + label_width + GENERATION_BAR_WIDTH;
    if (apply) {
        app->generation_label->setGeometry(1, 1, label_width, h);
        app->generation_scroll_bar->setGeometry(1 + label_width, 1, GENERATION_BAR_WIDTH, h);
        app->status_text->setGeometry(message_left, 1, std::max(0, width - message_left), h);
    }
    // Fields flow from the left and wrap. With width 300, h 20 and fields of 120, 100 and 90, the
    // first two start at x 1 and 123; the third would end at 225 + 90 = 315, past 299, so it goes
    // to x 1 with y raised from 23 to 45. The height returned is then 45 + 20 + 1 = 66.
    int x = 1, y = 1 + h + GAP;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        // A label that has been destroyed leaves a null here and takes no room.
        if (!app->status_fields.labels[f]) continue;
        // A field wider than the strip is cut to the strip's width, so it still gets a place on a
        // line of its own.
        const int w =
            std::min(needed_width(app->status_fields.labels[f], app->status_fields.widths[f]),
                     std::max(1, width - 2));
        // The first field of a line never wraps, however narrow the strip, which would only leave
        // an empty line above it.
        if (x > 1 && x + w > width - 1) {
            x = 1;
            y += h + GAP;
        }
        if (apply) app->status_fields.labels[f]->setGeometry(x, y, w, h);
        x += w + GAP;
    }
    return y + h + 1;
}

// The frame places the strip by its height; a text that needs another line moves the view up.
void fit_toolbar() {
    if (!app || !app->toolbar_window) return;
    QWidget* strip = app->toolbar_window;
    const int wanted = lay_out(strip->width(), false);
    if (wanted != strip->height() && strip->parentWidget()) {
        // The parent's size has not changed, so Qt would send no resize event by itself. This one,
        // delivered before sendEvent returns, makes the frame divide its area again.
        QResizeEvent event(strip->parentWidget()->size(), strip->parentWidget()->size());
        QApplication::sendEvent(strip->parentWidget(), &event);
    } else {
        // With the height unchanged the strip gets no resizeEvent, so the fields are moved here to
        // suit their new widths.
        lay_out(strip->width(), true);
    }
}

// Changes only the text. Callers set all their fields first and then call fit_toolbar once, as a
// longer text may need a wider label or another line.
void set_field(int field, const QString& text) {
    if (!app->status_fields.labels[field] || app->status_fields.labels[field]->text() == text)
        return;
    app->status_fields.labels[field]->setText(text);
}

// No translation, a flip without rotation and symmetry 0 give "no translation, flip horizontal ·
// no symmetry": the transform index is 0 + 4 = 4. A rotation out of range is clamped and an
// unknown symmetry is shown as none, so both table lookups stay in bounds.
QString motion_text(const SearchSettings& s) {
    const int transform = std::clamp(s.trans_rotation, 0, 3) + 4 * (s.trans_flip ? 1 : 0);
    const int symmetry = s.symmetry >= 0 && s.symmetry < SYMMETRY_COUNT ? s.symmetry : 0;
    QString moved = s.trans_x == 0 && s.trans_y == 0
                        ? QStringLiteral("no translation")
                        : QStringLiteral("moves %1, %2").arg(s.trans_x).arg(s.trans_y);
    return moved + QString::fromUtf8(TRANSFORM_TEXT[transform]) + QStringLiteral(" · ") +
           QString::fromUtf8(SYMMETRY_TEXT[symmetry]);
}

QString state_text() {
    switch (search_state.load()) {
    case SEARCH_RUNNING:
        return QStringLiteral("running");
    case SEARCH_PAUSED: {
        // The search's record is read only in the paused state; while the search runs, its thread
        // owns it.
        const Search& s = active_search();
        const int result = s.own.search_result;
        // An exhausted search is still in the paused state; only its result tells it from one that
        // can go on.
        if (result == RESULT_EXHAUSTED || result == RESULT_EXHAUSTED_AT_START)
            return QStringLiteral("finished");
        // A pause the user asked for reads plain "paused", even when objects have been found
        // before it.
        if (stopped_on_request.load() == 0 && s.own.solutions_found > 0)
            return QStringLiteral("paused at object %1").arg(s.own.solutions_found);
        return QStringLiteral("paused");
    }
    default:
        return QStringLiteral("editing");
    }
}

} // namespace

// Gives an empty string for a number outside the enum's fields, FIELD_COUNT included.
const char* status_field_name(int field) {
    return field >= 0 && field < FIELD_COUNT ? FIELD_NAMES[field] : "";
}

Toolbar::Toolbar(QWidget* parent) : QWidget(parent) {
    // Without this Qt would not fill the strip with the palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
}

void Toolbar::resizeEvent(QResizeEvent*) {
    lay_out(width(), true);
}

// Moves no control, but the measuring can still raise the remembered field widths.
int toolbar_height(int width) {
    return lay_out(width, false);
}

// All labels must exist before the show and refresh calls at the end, which write into them. Those
// calls fit the strip at its current width, so lay_out then places the controls once more for the
// width given.
void create_toolbar_controls(Toolbar* toolbar, int width) {
    app->generation_label = make_bordered_label(toolbar, QStringLiteral("0"));
    app->generation_label->setAlignment(Qt::AlignCenter);

    QScrollBar* bar = new QScrollBar(Qt::Horizontal, toolbar);
    bar->setObjectName(QStringLiteral("qrv_gen_scrollbar"));
    // A click on the bar leaves the keyboard focus where it was.
    bar->setFocusPolicy(Qt::NoFocus);
    app->generation_scroll_bar = bar;
    // The generation is ours: the bar's own proposal is replaced by what the scroll decided.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        generation_scroll(scroll_code_of_action(action), bar->sliderPosition());
        // Qt takes the slider position as the bar's value after this handler. On the last
        // generation a step forward leaves the bar's proposal at the end, while generation_scroll
        // has wrapped to 0, so the position must be written back.
        bar->setSliderPosition(settings.view_gen);
    });

    app->status_text = make_bordered_label(toolbar, QString());
    app->status_text->setObjectName(QStringLiteral("status_message"));
    // At the top: a text that ends in a line break ("Object 1 found.\n") keeps its first line
    // whole.
    app->status_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    app->status_text->setWordWrap(false);
    for (int f = 0; f < FIELD_COUNT; ++f) {
        app->status_fields.labels[f] = make_bordered_label(toolbar, QString());
        app->status_fields.labels[f]->setObjectName(QStringLiteral("status_") +
                                                    QString::fromUtf8(FIELD_NAMES[f]));
        app->status_fields.labels[f]->setToolTip(QString::fromUtf8(FIELD_TIPS[f]));
        app->status_fields.labels[f]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A new toolbar starts without the widths reached in an earlier one.
        app->status_fields.widths[f] = 0;
        // The label is deleted with its parent toolbar. Clearing the pointer lets lay_out and
        // set_field skip it afterwards.
        QObject::connect(app->status_fields.labels[f], &QObject::destroyed,
                         [f] { app->status_fields.labels[f] = nullptr; });
    }
    show_search_numbers(ProgressNumbers{0, 0, 0, 0}, 0);
    refresh_status_fields();
    lay_out(width, true);
    show_generation();
}

void show_generation() {
    if (!app || !app->generation_scroll_bar) return;
    QScrollBar* bar = app->generation_scroll_bar;
    // 18 generations give the range 0 to 17. A single one gives 0 to 0, and the bar is disabled
    // below.
    const int last = std::max(0, settings.gen_count - 1);
    // The range comes before the value, because Qt clamps a value to the range in force.
    bar->setRange(0, last);
    bar->setPageStep(1);
    bar->setSingleStep(1);
    // setValue, not setSliderPosition: the latter would come back as a thumb-track action.
    bar->setValue(settings.view_gen);
    bar->setEnabled(last > 0);
    app->generation_label->setText(QString::number(settings.view_gen));
    // The size field shows gen_count, which may have changed along with the generation.
    refresh_status_fields();
}

void step_generation(int step) {
    if (settings.gen_count < 2) return;
    settings.view_gen += step;
    // A step past an end lands on the opposite end and is not carried on: with 4 generations, 3
    // plus a step of 3 gives 0, not 2.
    if (settings.view_gen >= settings.gen_count)
        settings.view_gen = 0;
    else if (settings.view_gen < 0)
        settings.view_gen = settings.gen_count - 1;
    show_generation();
    invalidate_view(false);
}

// Codes 0 and 2 go back one generation, 1 and 3 forward one, 4 and 5 to the position given, 6 to
// the first and 7 to the last; others change nothing. The position is used by 4 and 5 alone.
void generation_scroll(int code, int position) {
    const int old = settings.view_gen;
    int next = old;
    switch (code) {
    case 0:
    case 2:
        next = old - 1;
        break;
    case 1:
    case 3:
        next = old + 1;
        break;
    case 4:
    case 5:
        next = static_cast<uint16_t>(position);
        break;
    case 6:
        next = 0;
        break;
    case 7:
        next = settings.gen_count - 1;
        break;
    default:
        break;
    }
    // The result is stored unchecked and wrapped just below: with 18 generations, 17 + 1 becomes 0
    // and 0 - 1 becomes 17.
    settings.view_gen = next;
    if (settings.view_gen < 0)
        settings.view_gen = settings.gen_count - 1;
    else if (settings.view_gen >= settings.gen_count)
        settings.view_gen = 0;
    // Nothing is redrawn when the scroll ends on the generation already shown.
    if (settings.view_gen != old) {
        show_generation();
        invalidate_view(false);
    }
}

void show_status_text(const QString& text) {
    if (!app || !app->status_text) return;
    app->status_text->setText(text);
    // A text comes when the numbers change (an object found, a pause, the end): they follow.
    follow_search_progress();
}

void show_search_numbers(const ProgressNumbers& n, int64_t per_second) {
    // A named back end counts conflicts instead of calculations, and its name leads the text.
    if (n.back_end != nullptr) {
        set_field(FIELD_CALCULATIONS,
                  QStringLiteral("%1: %2 conflicts")
                      .arg(QString::fromUtf8(n.back_end), group_digits(n.calculations)));
        // Clears a column count left from an earlier search. The empty field keeps its place,
        // since its remembered width does not shrink.
        set_field(FIELD_COLUMNS, QString());
    } else {
        set_field(FIELD_CALCULATIONS,
                  QStringLiteral("%1 calculations").arg(group_digits(n.calculations)));
        set_field(
            FIELD_COLUMNS,
            QStringLiteral("%1 of %2 columns complete").arg(n.complete_columns).arg(n.columns));
    }
    set_field(FIELD_RATE, QStringLiteral("%1/s").arg(group_digits(per_second)));
    set_field(FIELD_OBJECTS, QStringLiteral("%1 object%2 found")
                                 .arg(group_digits(n.objects))
                                 .arg(n.objects == 1 ? QString() : QStringLiteral("s")));
    fit_toolbar();
}

void refresh_status_fields() {
    if (!app || !app->status_fields.labels[FIELD_RULE]) return;
    StatusFieldsSession& f = app->status_fields;
    // References into the session, so the copy made in one call is still there in the next.
    SearchSettings& searched = f.searched;
    bool& have_searched = f.have_searched;
    switch (search_state.load()) {
    case SEARCH_PAUSED:
        // Copied anew at each refresh during a pause, so that the running state has a recent copy
        // to show.
        searched = active_search().settings;
        have_searched = true;
        break;
    case SEARCH_RUNNING:
        // The edited settings stand in only when no copy exists; one taken during a pause is kept
        // when the search goes on.
        if (!have_searched) searched = settings;
        have_searched = true;
        break;
    default:
        // Dropping the copy makes the fields follow the edited settings again, and the next search
        // start from a fresh copy.
        have_searched = false;
        break;
    }
    const SearchSettings& s = have_searched ? searched : settings;
    set_field(FIELD_RULE, QString::fromStdString(s.rule_string));
    set_field(FIELD_SIZE,
              QStringLiteral("%1 × %2 × %3").arg(s.row_count).arg(s.col_count).arg(s.gen_count));
    set_field(FIELD_MOTION, motion_text(s));
    set_field(FIELD_STATE, state_text());
    fit_toolbar();
}
