// SPDX-License-Identifier: MIT
#include "ui/ship_search_run.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#include "control/pattern_capture.h"
#include "engine/settings.h"
#include "files/pattern_step.h"
#include "ui/app_context.h"
#include "ui/commands.h"
#include "ui/found_objects.h"
#include "ui/progress.h"
#include "ui/toolbar.h"

namespace {

// Partial ships extended per worker between two looks at the stop flag: small enough that Stop
// and closing the window are answered at once, large enough that the workers stay busy.
constexpr long long STEP_PER_THREAD = 4096;
constexpr int PROGRESS_MS = 250;

using ShipRun = ShipSearchSession::Run;

ShipSearchSession& ship_session() {
    return app->ship_search;
}

// The ship as an object of the list: its phases in the stationary frame of the box the grid
// would search it in. Generation 0 is stepped on the plane through one period (to generation p,
// which is generation 0 moved, and mirrored for a glide): the box holds every one of them, and
// under a mirror it is centred on the ship's own axis, so the box's mirror is the ship's.
void hand_over_ship(const ShipRun& r, const FoundShip& ship, int number) {
    const ShipQuestion& q = r.request.question;
    const int p = q.period;
    std::vector<Pattern> gens{trimmed(ship.phases[0])};
    for (int t = 1; t <= p; ++t) gens.push_back(step_pattern(gens.back(), q.rule));
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (const Pattern& g : gens) {
        if (g.width == 0) continue;
        left = std::min(left, g.left);
        right = std::max(right, g.left + g.width - 1);
        top = std::min(top, g.top);
        bottom = std::max(bottom, g.top + g.height - 1);
    }
    if (q.glide || q.symmetry != SHIP_ASYMMETRIC) {
        // The phases' columns count from the width's left edge; its axis is at (width - 1) / 2.
        const int mirrored_left = q.width - 1 - right, mirrored_right = q.width - 1 - left;
        left = std::min(left, mirrored_left);
        right = std::max(right, mirrored_right);
    }
    FoundObject object;
    object.number = number;
    object.rows = bottom - top + 1;
    object.cols = right - left + 1;
    for (int t = 0; t < p; ++t) {
        Pattern g = gens[size_t(t)];
        g.left -= left;
        g.top -= top;
        object.phases.push_back(g);
    }
    object.rule = q.rule;
    object.rule_text = r.request.rule_text;
    object.census_rule = r.request.census_rule;
    object.hints.period = p * (q.glide ? 2 : 1);
    ObjectBox box;
    box.rows = object.rows;
    box.cols = object.cols;
    box.gens = p;
    box.trans_x = 0;
    box.trans_y = -q.shift; // up, toward row 0, as the ship search's ships move
    box.rotation = 0;
    box.flip = q.glide ? 1 : 0; // columns mirrored
    box.symmetry = q.symmetry == SHIP_ASYMMETRIC ? SYM_NONE : SYM_MIRROR_X;
    hand_over_found_object(object, box);
}

bool on_ship(void* context, const FoundShip& ship) {
    auto& r = *static_cast<ShipRun*>(context);
    hand_over_ship(r, ship, ++r.listed);
    r.ships.store(r.listed, std::memory_order_relaxed);
    return !r.stop_wanted.load(std::memory_order_relaxed);
}

// The search thread: steps of a small budget until the search ends or is asked to stop. It
// touches no widget: its ships go through the dock's locked hand-over, its numbers and its end
// through atomics.
void search_thread(ShipRun* r) {
    ShipSearch* search = create_ship_search(r->request.question, ShipObserver{r, on_ship});
    set_ship_threads(*search, r->request.threads);
    ShipOutcome outcome = SHIPS_RUNNING;
    while (outcome == SHIPS_RUNNING && !r->stop_wanted.load(std::memory_order_relaxed)) {
        outcome = run_ship_search(*search, STEP_PER_THREAD * r->request.threads);
        const ShipProgress progress = ship_progress(*search);
        r->depth.store(progress.depth, std::memory_order_relaxed);
        r->queued.store(progress.queued, std::memory_order_relaxed);
    }
    r->outcome = outcome;
    r->last = ship_progress(*search);
    destroy_ship_search(search);
    // The GUI thread's timer sees the end within a tick; nothing is posted through Qt's event
    // queue, whose locks a thread checker cannot see.
    r->ended.store(true, std::memory_order_release);
}

std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string ending_words(const ShipRun& r, bool stopped) {
    const ShipQuestion& q = r.request.question;
    const ShipProgress& progress = r.last;
    const std::string what = ship_question_text(q);
    const std::string limit =
        progress.length_limited ? " of at most " + std::to_string(q.max_length) + " rows" : "";
    if (stopped)
        return "Spaceship search stopped: " + plural(progress.ships, "ship", "ships") + " of " +
               what + " so far.";
    switch (r.outcome) {
    case SHIPS_OUT_OF_MEMORY:
        return "The spaceship search ended without an answer: its partial ships do not fit in " +
               std::to_string(q.memory_limit >> 20) + " MiB even after deepening.";
    case SHIPS_STOPPED:
        return "The first (shortest) spaceship of " + what + " is in Found objects.";
    default:
        if (progress.ships == 0 && (!q.front.empty() || !q.back.empty()))
            return "No spaceship of " + what + limit +
                   (q.front.empty() ? " ends with the back given."
                                    : " begins with the front given.");
        if (progress.ships == 0)
            return "No spaceship of " + what + " exists" +
                   (limit.empty() ? " at any length" : limit) + ".";
        return "Search completed: " + plural(progress.ships, "ship", "ships") + " of " + what +
               limit + ", in Found objects.";
    }
}

void show_ship_progress() {
    ShipSearchSession& session = ship_session();
    if (!session.run) return;
    show_status_text(QStringLiteral("Spaceship search: depth %1, %2 queued, %3 ships")
                         .arg(session.run->depth.load(std::memory_order_relaxed))
                         .arg(group_digits(session.run->queued.load(std::memory_order_relaxed)))
                         .arg(group_digits(session.run->ships.load(std::memory_order_relaxed))));
}

// Joins the ended (or stopping) thread and says how the search ended.
void finish(bool stopped) {
    ShipSearchSession& session = ship_session();
    if (!session.run) return;
    if (session.run->thread.joinable()) session.run->thread.join();
    if (session.progress_timer) session.progress_timer->stop();
    // The ships handed over last are listed before the line that counts them.
    deliver_found_objects();
    // A stop asked for while a ship was being told ends the step as the first ship would.
    const bool cut =
        session.run->outcome == SHIPS_RUNNING ||
        (session.run->outcome == SHIPS_STOPPED && session.run->request.question.every_ship);
    const std::string line = ending_words(*session.run, stopped && cut);
    session.run.reset();
    show_status_text(QString::fromStdString(line));
    refresh_menu_states();
}

void finish_if_ended() {
    ShipSearchSession& session = ship_session();
    if (session.run && session.run->ended.load(std::memory_order_acquire)) finish(false);
}

} // namespace

ShipSearchSession::~ShipSearchSession() {
    // A window closed without stop_ship_search still lets its thread end before the run goes.
    if (run && run->thread.joinable()) {
        run->stop_wanted.store(true, std::memory_order_relaxed);
        run->thread.join();
    }
}

bool start_ship_search(const ShipRequest& request) {
    ShipSearchSession& session = ship_session();
    if (session.run) return false;
    session.run = std::make_unique<ShipRun>();
    session.run->request = request;
    session.run->request.threads = std::max(1, request.threads);
    if (!session.progress_timer) {
        session.progress_timer = std::make_unique<QTimer>();
        session.progress_timer->setInterval(PROGRESS_MS);
        QObject::connect(session.progress_timer.get(), &QTimer::timeout,
                         session.progress_timer.get(), [] {
                             finish_if_ended();
                             show_ship_progress();
                         });
    }
    show_ship_progress();
    session.progress_timer->start();
    session.run->thread = std::thread(search_thread, session.run.get());
    refresh_menu_states();
    return true;
}

bool ship_search_running() {
    return app && ship_session().run != nullptr;
}

void stop_ship_search() {
    if (!app) return;
    ShipSearchSession& session = ship_session();
    if (!session.run) return;
    session.run->stop_wanted.store(true, std::memory_order_relaxed);
    finish(true);
}
