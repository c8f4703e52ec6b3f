// SPDX-License-Identifier: MIT
#include "ui/progress.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "control/pattern_capture.h"
#include "control/run_control.h"
#include "engine/implication.h"
#include "engine/report.h"
#include "engine/search.h"
#include "engine/search_state.h"
#include "engine/settings.h"
#include "ui/app_context.h"
#include "ui/found_objects.h"
#include "ui/toolbar.h"

namespace {

using Clock = std::chrono::steady_clock;

// A few times a second reads as live without costing the GUI thread anything noticeable.
constexpr int UPDATE_MS = 250;

// The values fill ProgressNumbers by position, so their order must match its fields.
ProgressNumbers read_mailbox(const WindowObserver::Mailbox& mailbox) {
    return {mailbox.calculations.load(std::memory_order_relaxed),
            mailbox.objects.load(std::memory_order_relaxed),
            mailbox.complete_columns.load(std::memory_order_relaxed),
            mailbox.columns.load(std::memory_order_relaxed),
            mailbox.back_end.load(std::memory_order_relaxed)};
}

// The numbers stay in their fields while the search is paused (as last sampled, by the GUI
// thread that owns it then); without a search they are zero.
void update_progress_line() {
    if (!app || !app->search_observer) return;
    WindowObserver& o = *app->search_observer;
    refresh_status_fields();
    const int state = search_state.load();
    // The timer is ended by its own tick once the search no longer runs; the lines below still
    // show the last numbers that one time.
    if (state != SEARCH_RUNNING) o.timer->stop();
    if (state == SEARCH_NONE) {
        o.last_rate = 0;
        show_search_numbers(ProgressNumbers{0, 0, 0, settings.col_count}, 0);
        return;
    }
    const ProgressNumbers numbers = read_mailbox(o.mailbox);
    if (state == SEARCH_RUNNING) {
        const int64_t at = o.mailbox.sampled_at.load(std::memory_order_relaxed);
        // The rate is the mean since the base sample, timed by the samples and not by this tick.
        // From 1,000 to 51,000 calculations in 2 seconds gives 25,000. With no newer sample the
        // time is 0, and so is the rate.
        const double seconds =
            std::chrono::duration<double>(Clock::duration(at - o.base_time)).count();
        const int64_t per_second =
            seconds > 0
                ? static_cast<int64_t>((numbers.calculations - o.base_calculations) / seconds)
                : 0;
        // A count that fell below the base would give a negative rate; it is shown as 0.
        o.last_rate = std::max<int64_t>(per_second, 0);
    }
    show_search_numbers(numbers, o.last_rate);
}

// The one place the window reads the engine's counters for the status line.
void sample_into(WindowObserver::Mailbox& mailbox) {
    const Search& s = active_search();
    mailbox.calculations.store(calculations_made(s), std::memory_order_relaxed);
    mailbox.objects.store(s.own.solutions_found, std::memory_order_relaxed);
    mailbox.complete_columns.store(s.complete_columns, std::memory_order_relaxed);
    mailbox.columns.store(s.settings.col_count, std::memory_order_relaxed);
    mailbox.back_end.store(s.finder ? s.finder->progress_name() : nullptr,
                           std::memory_order_relaxed);
    mailbox.sampled_at.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

} // namespace

void sample_search_progress() {
    if (app && app->search_observer) sample_into(app->search_observer->mailbox);
}

// The clock runs at 250 / 5 = 50 ms, so a status update finds a sample much younger than its own
// interval.
WindowObserver::WindowObserver() {
    progress_clock.start(std::chrono::milliseconds(UPDATE_MS / 5), Clock::now());
}

// Defined here because the header only declares QTimer, and deleting the timer needs the whole
// type.
WindowObserver::~WindowObserver() = default;

void WindowObserver::progress(Search&) {
    sample_into(mailbox);
}

// Copied on the search thread (which holds the cells) and listed by the GUI thread.
void WindowObserver::object_found(Search& s) {
    hand_over_found_object(capture_found_object(s));
}

// Safe to call repeatedly: the timer is made once, and while it is active the base of the rate
// stays as it is.
void follow_search_progress() {
    if (!app || !app->search_observer) return;
    WindowObserver& o = *app->search_observer;
    if (!o.timer) {
        o.timer = std::make_unique<QTimer>();
        o.timer->setInterval(UPDATE_MS);
        QObject::connect(o.timer.get(), &QTimer::timeout, o.timer.get(), update_progress_line);
    }
    if (search_state.load() == SEARCH_RUNNING) {
        if (o.timer->isActive()) return;
        // The base comes from the mailbox, so count and time are those last sampled, not those of
        // this moment.
        o.base_calculations = o.mailbox.calculations.load(std::memory_order_relaxed);
        o.base_time = o.mailbox.sampled_at.load(std::memory_order_relaxed);
        o.timer->start();
    }
    update_progress_line();
}

QString group_digits(int64_t value) {
    const bool negative = value < 0;
    // Negating the lowest int64_t would overflow, so 1 is added before the negation and again
    // after it, in unsigned: -5 gives 4 + 1 = 5.
    const uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    QString digits = QString::number(static_cast<qulonglong>(magnitude));
    const QLocale locale;
    QString separator = locale.groupSeparator();
    if (locale.language() == QLocale::C || separator.isEmpty()) separator = QStringLiteral(",");
    // Works from the right, so an insertion does not shift the places still to come: 1234567 gets
    // a separator at 4, then at 1, and becomes 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, separator);
    return negative ? QStringLiteral("-") + digits : digits;
}
