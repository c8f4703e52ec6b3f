/*
 * Builds the bottom strip and keeps its three controls in step with settings.view_gen and the
 * status texts. Scroll bar actions pass through generation_scroll, which changes view_gen with
 * wrap-around, then refreshes the controls through show_generation and asks for a repaint;
 * step_generation takes the same path. The status line is put together from two separately stored
 * strings, so either can change without losing the other.
 */
#include "ui/toolbar.h"

#include <QLabel>
#include <QScrollBar>

#include "engine/report.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/grid_view.h"
#include "ui/view_api.h"

namespace {

// The left edge of the status text: the scroll bar starts at 41 and is 80 wide, so it ends here.
// Change these together.
constexpr int STATUS_LEFT = 121;
constexpr int CONTROL_HEIGHT = 22;

QLabel* make_bordered_label(QWidget* parent, const QString& text) {
    QLabel* label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    // Plain text keeps Qt from reading characters such as < in a message as markup.
    label->setTextFormat(Qt::PlainText);
    if (app->ui_font) label->setFont(*app->ui_font);
    return label;
}

} // namespace

Toolbar::Toolbar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
}

void Toolbar::resizeEvent(QResizeEvent*) {
    // Only the status text follows the window's width. A resize can arrive before the controls
    // exist, hence the checks.
    if (app && app->status_text)
        app->status_text->resize(std::max(0, width() - STATUS_LEFT), CONTROL_HEIGHT);
}

void create_toolbar_controls(Toolbar* toolbar, int width) {
    app->generation_label = make_bordered_label(toolbar, QStringLiteral("0"));
    app->generation_label->setAlignment(Qt::AlignCenter);
    app->generation_label->setGeometry(1, 1, 40, CONTROL_HEIGHT);

    QScrollBar* bar = new QScrollBar(Qt::Horizontal, toolbar);
    bar->setObjectName(QStringLiteral("qrv_gen_scrollbar"));
    bar->setGeometry(41, 1, 80, CONTROL_HEIGHT);
    bar->setFocusPolicy(Qt::NoFocus);
    app->generation_scroll_bar = bar;
    // The generation is ours: the bar's own proposal is replaced by what the scroll decided.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        generation_scroll(scroll_code_of_action(action), bar->sliderPosition());
        bar->setSliderPosition(settings.view_gen);
    });

    app->status_text = make_bordered_label(toolbar, QString());
    app->status_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    app->status_text->setWordWrap(false);
    app->status_text->setGeometry(STATUS_LEFT, 1, std::max(0, width - STATUS_LEFT), CONTROL_HEIGHT);
    show_generation();
}

void show_generation() {
    if (!app || !app->generation_scroll_bar) return;
    QScrollBar* bar = app->generation_scroll_bar;
    const int last = std::max(0, settings.gen_count - 1);
    // The range is set before the value because the bar clamps values to its current range; a
    // generation past the old maximum would be cut.
    bar->setRange(0, last);
    bar->setPageStep(1);
    bar->setSingleStep(1);
    // setValue, not setSliderPosition: the latter would come back as a thumb-track action.
    bar->setValue(settings.view_gen);
    bar->setEnabled(last > 0);
    char16_t text[80];
    format_wide(text, sizeof text, u"%d", settings.view_gen);
    app->generation_label->setText(QString::fromUtf16(text));
}

// A step past either end lands on the opposite end and is not taken modulo: with 8 generations, 6
// plus 5 gives 0, not 3.
void step_generation(int step) {
    if (settings.gen_count < 2) return;
    settings.view_gen += step;
    if (settings.view_gen >= settings.gen_count)
        settings.view_gen = 0;
    else if (settings.view_gen < 0)
        settings.view_gen = settings.gen_count - 1;
    show_generation();
    invalidate_view(false);
}

// Line and page codes both move by one generation. With 8 generations, code 1 at generation 7
// gives 8, which wraps to 0, and code 0 at generation 0 gives -1, which wraps to 7. Unknown codes
// change nothing.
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
    settings.view_gen = next;
    if (settings.view_gen < 0)
        settings.view_gen = settings.gen_count - 1;
    else if (settings.view_gen >= settings.gen_count)
        settings.view_gen = 0;
    // With a single generation each step wraps back to where it was, so nothing is redrawn.
    if (settings.view_gen != old) {
        show_generation();
        invalidate_view(false);
    }
}

namespace {

// The status line is the last status text, followed by the running search's numbers if any.
QString status_message;
QString status_numbers;

void render_status_line() {
    if (!app || !app->status_text) return;
    if (status_numbers.isEmpty()) {
        app->status_text->setText(status_message);
        return;
    }
    // The message is trimmed only when numbers follow, so that the separator sits tight; a blank
    // message leaves the numbers alone on the line.
    const QString message = status_message.trimmed();
    app->status_text->setText(message.isEmpty() ? status_numbers
                                                : message + QStringLiteral(" | ") + status_numbers);
}

} // namespace

void show_status_text(const QString& text) {
    status_message = text;
    render_status_line();
}

void show_status_progress(const QString& numbers) {
    // The progress timer calls this several times a second; unchanged numbers cost no label
    // update.
    if (numbers == status_numbers) return;
    status_numbers = numbers;
    render_status_line();
}
