// SPDX-License-Identifier: MIT
// The public API as a program outside the tree uses it: specs checked all at once, the state
// machine, the objects as values checked against the independent stepper, a model-based test
// of random sequences of calls against one uninterrupted run, and two searches at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/quorvex.h"
#include "tests/support/life.h"

namespace {

using namespace quorvex;

// Under the sanitizers a search is ten to thirty times slower: fewer rounds of the heavy tests
// keep `make check` and `make tsan` short (the same paths, fewer random sequences).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int ROUNDS = 2;
#else
constexpr int ROUNDS = 6;
#endif

// Records every object it hears of (from any thread), as a key of all its generations.
class Collector : public SearchObserver {
  public:
    void object_found(const Search&, const FoundObject& object) override {
        std::lock_guard lock(mutex);
        objects.push_back(object);
    }
    void progress(const Progress&) override { ++progress_calls; }
    std::mutex mutex;
    std::vector<FoundObject> objects;
    std::atomic<int> progress_calls{0};
};

std::string key_of(const FoundObject& object) {
    std::string key;
    for (const auto& gen : object.generations) {
        for (const CellPosition& c : gen)
            key += std::to_string(c.row) + "," + std::to_string(c.col) + " ";
        key += "|";
    }
    return key;
}

CellSet cell_set(const std::vector<CellPosition>& cells) {
    CellSet set;
    for (const CellPosition& c : cells) set.insert({c.row + 1, c.col + 1});
    return set;
}

SearchSpec glider_box() {
    SearchSpec spec;
    spec.rows = spec.cols = 5;
    spec.period = 4;
    spec.dx = spec.dy = 1;
    return spec;
}

// Half-turn symmetric oscillators of another rule: a different size, period, motion and table.
SearchSpec b36_box() {
    SearchSpec spec;
    spec.rows = spec.cols = 5;
    spec.period = 2;
    spec.rule = "B36/S23";
    spec.symmetry = Symmetry::ORIGIN;
    return spec;
}

SearchPtr made(const SearchSpec& spec) {
    std::vector<Error> errors;
    SearchPtr s = make_search(spec, errors);
    EXPECT_TRUE(s) << (errors.empty() ? "" : errors[0].message);
    EXPECT_TRUE(errors.empty());
    return s;
}

// Every object of one uninterrupted run, in order.
std::vector<FoundObject> run_alone(const SearchSpec& spec) {
    SearchPtr s = made(spec);
    Collector seen;
    const RunResult r = run(*s, Budget{}, &seen);
    EXPECT_EQ(r.end, RunEnd::FINISHED);
    EXPECT_EQ(state(*s), SearchState::FINISHED);
    return seen.objects;
}

std::multiset<std::string> keys(const std::vector<FoundObject>& objects) {
    std::multiset<std::string> set;
    for (const FoundObject& o : objects) set.insert(key_of(o));
    return set;
}

bool has_code(const std::vector<Error>& errors, ErrorCode code, const std::string& field) {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const Error& e) { return e.code == code && e.field == field; });
}

TEST(Api, ASpecWithSeveralFaultsReportsEveryOne) {
    SearchSpec spec;
    spec.rows = 40000;                       // outside 1..32766
    spec.period = 0;                         // outside 1..32767
    spec.cols = 20;                          // fine, but not square for the symmetry
    spec.symmetry = Symmetry::EIGHT_FOLD;    // needs a square area
    spec.rule = "B3/S2x";                    // no rule
    spec.settings = {{"max_on_gen0", -1},    // outside its range
                     {"no_such_setting", 1}, // unknown
                     {"row_count", 5},       // SearchSpec's own member
                     {"stop_on_object", 1}}; // run by the library itself
    spec.threads = 0;
    const std::vector<Error> errors = validate(spec);
    EXPECT_TRUE(has_code(errors, ErrorCode::OUT_OF_RANGE, "rows"));
    EXPECT_TRUE(has_code(errors, ErrorCode::OUT_OF_RANGE, "period"));
    EXPECT_TRUE(has_code(errors, ErrorCode::NEEDS_SQUARE, "symmetry"));
    EXPECT_TRUE(has_code(errors, ErrorCode::BAD_RULE, "rule"));
    EXPECT_TRUE(has_code(errors, ErrorCode::OUT_OF_RANGE, "max_on_gen0"));
    EXPECT_TRUE(has_code(errors, ErrorCode::BAD_SETTING, "no_such_setting"));
    EXPECT_TRUE(has_code(errors, ErrorCode::BAD_SETTING, "row_count"));
    EXPECT_TRUE(has_code(errors, ErrorCode::BAD_SETTING, "stop_on_object"));
    EXPECT_TRUE(has_code(errors, ErrorCode::OUT_OF_RANGE, "threads"));
    EXPECT_EQ(errors.size(), 9u);
    // The words users know from the tool: the range as the dialogs give it.
    for (const Error& e : errors)
        if (e.field == "rows") {
            EXPECT_EQ(e.message, "rows: '40000' is outside 1..32766");
        }

    std::vector<Error> from_make;
    EXPECT_FALSE(make_search(spec, from_make));
    EXPECT_EQ(from_make.size(), errors.size());
    EXPECT_TRUE(validate(glider_box()).empty());
}

TEST(Api, SpecFaultsThatNeedTheRuleOrTheMarks) {
    struct Case {
        const char* what;
        SearchSpec spec;
        ErrorCode code;
        const char* field;
    };
    std::vector<Case> cases;
    {
        SearchSpec s = glider_box();
        s.rule = "B2/S34H"; // a hexagonal rule lacks the mirror
        s.symmetry = Symmetry::MIRROR_X;
        cases.push_back({"symmetry the rule lacks", s, ErrorCode::BAD_RULE, "rule"});
    }
    {
        SearchSpec s = glider_box();
        s.marks.assign(7, Mark::ON);
        cases.push_back({"marks of another size", s, ErrorCode::BAD_MARKS, "marks"});
    }
    {
        SearchSpec s = glider_box();
        s.cols = 6;
        s.transform = Transform::FLIP_FWD_DIAG; // swaps rows and columns
        cases.push_back(
            {"diagonal flip of a box not square", s, ErrorCode::NEEDS_SQUARE, "transform"});
    }
    {
        SearchSpec s = glider_box();
        s.engine = Engine::SAT;
        s.threads = 2;
        cases.push_back({"SAT on threads", s, ErrorCode::ENGINE_REFUSED, "threads"});
    }
    for (const Case& c : cases) {
        const std::vector<Error> errors = validate(c.spec);
        EXPECT_EQ(errors.size(), 1u) << c.what;
        EXPECT_TRUE(has_code(errors, c.code, c.field)) << c.what;
    }
    // Marks that contradict the rule pass validation and fail in make_search, with the engine's
    // own words.
    SearchSpec s;
    s.rows = s.cols = 3;
    s.period = 1;
    s.marks.assign(9, Mark::OFF);
    s.marks[4] = Mark::ON; // a lone cell dies: no still life has it
    EXPECT_TRUE(validate(s).empty());
    std::vector<Error> errors;
    EXPECT_FALSE(make_search(s, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].code, ErrorCode::INCONSISTENT);
    EXPECT_NE(errors[0].message.find("Inconsistent"), std::string::npos) << errors[0].message;
}

// A glider box: every object found is a glider moving one cell down and right every four
// generations, as the stepper shows, and the box holds its known 20 of them.
TEST(Api, GliderObjectsAreWhatThePhysicsSays) {
    const std::vector<FoundObject> objects = run_alone(glider_box());
    ASSERT_EQ(objects.size(), 20u);
    const LifeRule life = conway_rule();
    for (size_t i = 0; i < objects.size(); ++i) {
        const FoundObject& o = objects[i];
        EXPECT_EQ(o.number, static_cast<int64_t>(i + 1));
        ASSERT_EQ(o.generations.size(), 4u);
        std::vector<CellSet> phases;
        for (const auto& g : o.generations) phases.push_back(cell_set(g));
        EXPECT_EQ(object_fault(phases[0], 4, move(1, 1), 5, 5, life, &phases), "");
        ASSERT_TRUE(o.classified) << o.not_classified;
        EXPECT_EQ(o.kind, ObjectKind::SPACESHIP);
        EXPECT_EQ(o.period, 4);
        EXPECT_EQ(o.dx, 1);
        EXPECT_EQ(o.dy, 1);
        EXPECT_EQ(o.apgcode, "xq4_153");
        EXPECT_EQ(o.rule, "B3/S23");
    }
    EXPECT_EQ(keys(objects).size(), objects.size());
}

// Oscillators of B36/S23 with half-turn symmetry: each is its own image after a half turn and
// comes back after two generations.
TEST(Api, OscillatorsOfAnotherRuleEvolveBack) {
    const std::vector<FoundObject> objects = run_alone(b36_box());
    ASSERT_FALSE(objects.empty());
    const LifeRule rule = life_rule("B36/S23");
    for (const FoundObject& o : objects) {
        const CellSet gen0 = cell_set(o.generations[0]);
        EXPECT_EQ(object_fault(gen0, 2, move(0, 0), 5, 5, rule), "");
        CellSet turned;
        for (auto [r, c] : gen0) turned.insert({6 - r, 6 - c});
        EXPECT_EQ(turned, gen0);
    }
}

// Each engine a SearchSpec can choose finds the box's gliders, and a SAT search saved after five
// of them and loaded again finds the other fifteen.
TEST(Api, EveryEngineFindsTheSameObjects) {
    const std::multiset<std::string> gliders = keys(run_alone(glider_box()));
    for (Engine engine : {Engine::SAT, Engine::PORTFOLIO}) {
        SearchSpec spec = glider_box();
        spec.engine = engine;
        EXPECT_EQ(keys(run_alone(spec)), gliders) << static_cast<int>(engine);
    }
    SearchSpec spec = glider_box();
    spec.engine = Engine::SAT;
    SearchPtr s = made(spec);
    Collector seen;
    Budget five;
    five.objects = 5;
    EXPECT_EQ(run(*s, five, &seen).end, RunEnd::OBJECTS);
    std::string text;
    std::vector<Error> errors;
    ASSERT_TRUE(save_text(*s, text, errors));
    SearchPtr loaded = load_text(text, errors);
    ASSERT_TRUE(loaded) << errors.at(0).message;
    EXPECT_EQ(run(*loaded, Budget{}, &seen).end, RunEnd::FINISHED);
    EXPECT_EQ(keys(seen.objects), gliders);
    // Pieces and threads divide the backtracker's tree; a SAT search has none.
    EXPECT_FALSE(set_threads(*loaded, 2, errors));
    EXPECT_EQ(errors.back().code, ErrorCode::ENGINE_REFUSED);
}

// Counts the calls a run makes of its observer, and tries calls that a running search refuses.
class Meddler : public Collector {
  public:
    Search* search = nullptr;
    std::vector<Error> errors;
    void object_found(const Search& s, const FoundObject& object) override {
        Collector::object_found(s, object);
        std::ostringstream out;
        EXPECT_FALSE(save(*search, out, errors));
        EXPECT_EQ(run(*search, Budget{}, nullptr).errors.at(0).code, ErrorCode::WRONG_STATE);
        EXPECT_TRUE(split(*search, 2, nullptr, errors).empty());
        EXPECT_FALSE(set_threads(*search, 2, errors));
        EXPECT_EQ(state(*search), SearchState::RUNNING);
    }
};

TEST(Api, ACallInTheWrongStateIsAnError) {
    SearchPtr s = made(glider_box());
    EXPECT_EQ(state(*s), SearchState::PREPARED);
    Meddler meddler;
    meddler.search = s.get();
    Budget one;
    one.objects = 1;
    RunResult r = run(*s, one, &meddler);
    EXPECT_EQ(r.end, RunEnd::OBJECTS);
    EXPECT_EQ(r.objects, 1);
    EXPECT_EQ(state(*s), SearchState::PAUSED_AT_OBJECT);
    ASSERT_EQ(meddler.errors.size(), 3u);
    for (const Error& e : meddler.errors) EXPECT_EQ(e.code, ErrorCode::WRONG_STATE);

    r = run(*s, Budget{}, nullptr);
    EXPECT_EQ(r.end, RunEnd::FINISHED);
    EXPECT_EQ(objects_found(*s), 20);
    EXPECT_EQ(state(*s), SearchState::FINISHED);
    r = run(*s, Budget{}, nullptr);
    EXPECT_EQ(r.end, RunEnd::FAILED);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].code, ErrorCode::WRONG_STATE);
    std::vector<Error> errors;
    EXPECT_TRUE(split(*s, 2, nullptr, errors).empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ErrorCode::WRONG_STATE);
    // A finished search still saves, as completed, and loads as finished.
    std::stringstream state_text;
    ASSERT_TRUE(save(*s, state_text, errors));
    SearchPtr again = load(state_text, errors);
    ASSERT_TRUE(again) << errors.at(0).message;
    EXPECT_EQ(state(*again), SearchState::FINISHED);
    EXPECT_EQ(objects_found(*again), 20);
}

TEST(Api, AStopAskedBeforeARunEndsItAtOnce) {
    SearchPtr s = made(glider_box());
    request_stop(*s);
    const RunResult r = run(*s, Budget{}, nullptr);
    EXPECT_EQ(r.end, RunEnd::STOPPED);
    EXPECT_EQ(r.objects, 0);
    EXPECT_EQ(state(*s), SearchState::PREPARED);
    // The stop is used up: the next run goes on to the end.
    EXPECT_EQ(run(*s, Budget{}, nullptr).end, RunEnd::FINISHED);
    EXPECT_EQ(objects_found(*s), 20);
}

TEST(Api, AStateSavedAndLoadedIsTheSameText) {
    SearchPtr s = made(glider_box());
    Budget some;
    some.objects = 3;
    run(*s, some, nullptr);
    std::vector<Error> errors;
    std::stringstream first;
    ASSERT_TRUE(save(*s, first, errors));
    EXPECT_EQ(first.str().rfind("V 103\nP ", 0), 0u) << first.str().substr(0, 20);
    std::stringstream copy(first.str());
    SearchPtr loaded = load(copy, errors);
    ASSERT_TRUE(loaded) << errors.at(0).message;
    EXPECT_EQ(objects_found(*loaded), 3);
    std::stringstream second;
    ASSERT_TRUE(save(*loaded, second, errors));
    EXPECT_EQ(second.str(), first.str());
    // The same through strings.
    std::string text;
    ASSERT_TRUE(save_text(*s, text, errors));
    EXPECT_EQ(text, first.str());
    SearchPtr from_text = load_text(text, errors);
    ASSERT_TRUE(from_text);
    EXPECT_EQ(run(*from_text, Budget{}, nullptr).objects, 20 - 3);

    std::stringstream damaged(first.str().substr(0, first.str().size() / 2));
    EXPECT_FALSE(load(damaged, errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().code, ErrorCode::READ_FAILED);
    EXPECT_EQ(errors.back().message.find("/proc/"), std::string::npos) << errors.back().message;
}

// --- The model: random sequences of calls find what one run finds ------------------------------

struct ModelProblem {
    const char* name;
    SearchSpec spec;
};

std::vector<ModelProblem> model_problems() {
    SearchSpec p2;
    p2.rows = p2.cols = 5;
    p2.period = 2;
    SearchSpec c2;
    c2.rows = 6;
    c2.cols = 8;
    c2.period = 4;
    c2.dx = 2;
    // Large enough that a split leaves several pieces and budgets stop it deep in its tree.
    SearchSpec hensel;
    hensel.rows = hensel.cols = 6;
    hensel.period = 2;
    hensel.rule = "B2-a/S12";
    return {
        {"glider", glider_box()}, {"p2", p2}, {"c2", c2}, {"b36", b36_box()}, {"B2-a/S12", hensel}};
}

// Passes the objects on to the model's collector and asks to stop at its polls-th poll.
class StopAfterPolls : public SearchObserver {
  public:
    StopAfterPolls(Collector& seen, int polls) : seen_(seen), polls_(polls) {}
    void object_found(const Search& s, const FoundObject& o) override { seen_.object_found(s, o); }
    bool should_stop() override { return polls_-- <= 0; }

  private:
    Collector& seen_;
    int polls_;
};

unsigned model_seed() {
    const char* given = std::getenv("QRV_MODEL_SEED");
    return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                            : std::random_device{}();
}

TEST(Api, RandomCallSequencesFindEachObjectOfOneRunOnce) {
    const unsigned seed = model_seed();
    std::printf("model seed %u (QRV_MODEL_SEED=%u repeats it)\n", seed, seed);
    std::mt19937 random(seed);
    auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (const ModelProblem& problem : model_problems()) {
        const std::multiset<std::string> expected = keys(run_alone(problem.spec));
        ASSERT_FALSE(expected.empty()) << problem.name;
        // The large box costs a second a round (a minute under ThreadSanitizer): fewer of them.
        const int rounds = problem.spec.rows == 6 && problem.spec.period == 2 ? ROUNDS / 2 : ROUNDS;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(std::string(problem.name) + " round " + std::to_string(round));
            Collector seen;
            std::vector<SearchPtr> searches;
            SearchSpec spec = problem.spec;
            spec.threads = pick(1, 4);
            searches.push_back(made(spec));
            std::string trace;
            for (int step = 0; step < 40 && !searches.empty(); ++step) {
                const size_t which =
                    static_cast<size_t>(pick(0, static_cast<int>(searches.size()) - 1));
                Search& s = *searches[which];
                std::vector<Error> errors;
                const int op = pick(0, 10);
                if (state(s) == SearchState::FINISHED) {
                    searches.erase(searches.begin() + static_cast<long>(which));
                    trace += "drop ";
                } else if (op <= 3) {
                    Budget b;
                    if (pick(0, 1) == 0)
                        b.calculations = (int64_t{1} << pick(0, 16)) + pick(0, 99);
                    else
                        b.objects = pick(1, 4);
                    const RunResult r = run(s, b, &seen);
                    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message << " after " << trace;
                    trace += "run ";
                } else if (op == 4) {
                    request_stop(s);
                    EXPECT_EQ(run(s, Budget{}, &seen).end, RunEnd::STOPPED);
                    trace += "stop ";
                } else if (op <= 6) {
                    std::stringstream text;
                    ASSERT_TRUE(save(s, text, errors)) << errors.at(0).message;
                    SearchPtr loaded = load(text, errors);
                    ASSERT_TRUE(loaded) << errors.at(0).message << " after " << trace;
                    ASSERT_TRUE(set_threads(*loaded, pick(1, 4), errors));
                    searches[which] = std::move(loaded);
                    trace += "save-load ";
                } else if (op == 10) {
                    // The observer asks to stop after a few polls (on several threads the polls
                    // are the supervisor's, so the run may as well end first).
                    StopAfterPolls observer(seen, pick(0, 5));
                    const RunResult r = run(s, Budget{}, &observer);
                    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message << " after " << trace;
                    trace += "poll-stop ";
                } else if (op == 7) {
                    std::vector<SearchPtr> parts = split(s, pick(1, 4), &seen, errors);
                    ASSERT_TRUE(errors.empty()) << errors[0].message << " after " << trace;
                    EXPECT_EQ(state(s), SearchState::FINISHED);
                    for (SearchPtr& part : parts) searches.push_back(std::move(part));
                    trace += "split ";
                } else {
                    ASSERT_TRUE(set_threads(s, pick(1, 4), errors));
                    trace += "threads ";
                }
            }
            for (SearchPtr& s : searches) {
                if (state(*s) == SearchState::FINISHED) continue;
                const RunResult r = run(*s, Budget{}, &seen);
                EXPECT_EQ(r.end, RunEnd::FINISHED) << trace;
            }
            EXPECT_EQ(keys(seen.objects), expected) << "calls: " << trace;
        }
    }
}

// Every periodic save is a state that, loaded and run to its end, finds exactly the objects the
// run had not yet found when it saved.
class Saver : public Collector {
  public:
    struct Save {
        std::string text;
        std::multiset<std::string> found_before;
    };
    std::vector<Save> saves;
    void periodic_save(const Search&, const std::string& text) override {
        std::lock_guard lock(mutex);
        if (saves.size() < (ROUNDS > 2 ? 2u : 1u)) saves.push_back({text, keys(objects)});
    }
};

TEST(Api, PeriodicSavesContinueToTheObjectsNotYetFound) {
    // One thread saves at every look at the clock, a thousand calculations apart: a c/2 box of
    // 15596 calculations saves 15 times. Three threads are saved by their supervisor between
    // its waits: a box that takes a while, so that it does.
    SearchSpec c2;
    c2.rows = 6;
    c2.cols = 8;
    c2.period = 4;
    c2.dx = 2;
    SearchSpec hensel;
    hensel.rows = hensel.cols = 6;
    hensel.period = 2;
    hensel.rule = "B2-a/S12";
    hensel.threads = 3;
    for (const SearchSpec& spec : {c2, hensel}) {
        const int threads = spec.threads;
        const std::multiset<std::string> all = keys(run_alone(spec));
        SearchPtr s = made(spec);
        Saver saver;
        Budget budget;
        budget.save_every = 1e-9; // at every look at the clock
        EXPECT_EQ(run(*s, budget, &saver).end, RunEnd::FINISHED);
        EXPECT_EQ(keys(saver.objects), all);
        // One thread looks at the clock every thousand calculations, so it saves whatever the
        // machine's speed; the threads' supervisor looks between its waits.
        if (threads == 1) {
            EXPECT_FALSE(saver.saves.empty());
        }
        std::printf("%d threads: %zu saves kept\n", threads, saver.saves.size());
        for (const Saver::Save& save : saver.saves) {
            std::stringstream text(save.text);
            std::vector<Error> errors;
            SearchPtr loaded = load(text, errors);
            ASSERT_TRUE(loaded) << errors.at(0).message;
            Collector rest;
            EXPECT_EQ(run(*loaded, Budget{}, &rest).end, RunEnd::FINISHED);
            std::multiset<std::string> together = save.found_before;
            for (const std::string& k : keys(rest.objects)) together.insert(k);
            EXPECT_EQ(together, all)
                << threads << " threads, saved after " << save.found_before.size() << " objects";
        }
    }
}

// --- Two searches at once --------------------------------------------------------------------

struct Outcome {
    std::multiset<std::string> objects;
    std::string state_text;
};

// Runs the search asked for to its end in steps of a few objects, saving its state after each, and
// keeps its objects and its last state.
Outcome run_in_steps(const SearchSpec& spec) {
    Outcome outcome;
    SearchPtr s = made(spec);
    Collector seen;
    Budget step;
    step.objects = 3;
    std::vector<Error> errors;
    while (state(*s) != SearchState::FINISHED) {
        run(*s, step, &seen);
        std::ostringstream text;
        EXPECT_TRUE(save(*s, text, errors));
        outcome.state_text = text.str();
    }
    outcome.objects = keys(seen.objects);
    return outcome;
}

TEST(Api, TwoSearchesAtOnceFindWhatEachFindsAlone) {
    SearchSpec threaded = b36_box();
    threaded.threads = 2;
    const SearchSpec specs[2] = {glider_box(), threaded};
    Outcome alone[2];
    for (int i = 0; i < 2; ++i) alone[i] = run_in_steps(specs[i]);
    ASSERT_NE(alone[0].objects, alone[1].objects);
    Outcome together[2];
    std::latch start(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            together[i] = run_in_steps(specs[i]);
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].objects, alone[i].objects) << "search " << i;
        EXPECT_EQ(together[i].state_text, alone[i].state_text) << "search " << i;
    }
}

// A stop from another thread ends a long run; the search then goes on where it stopped.
TEST(Api, AStopFromAnotherThreadEndsARun) {
    SearchSpec spec;
    spec.rows = spec.cols = 15;
    spec.period = 3;
    spec.symmetry = Symmetry::EIGHT_FOLD;
    SearchPtr s = made(spec);
    class StopAtFirst : public Collector {
      public:
        Search* search = nullptr;
        std::thread stopper; // joined as soon as it is made
        void object_found(const Search& from, const FoundObject& o) override {
            Collector::object_found(from, o);
            // Another thread asks, and the run goes on only once it has asked.
            if (stopper.joinable()) return;
            stopper = std::thread([this] { request_stop(*search); });
            stopper.join();
        }
    } observer;
    observer.search = s.get();
    const RunResult r = run(*s, Budget{}, &observer);
    EXPECT_EQ(r.end, RunEnd::STOPPED);
    EXPECT_EQ(state(*s), SearchState::PREPARED);
    EXPECT_GE(objects_found(*s), 1);
    EXPECT_LT(objects_found(*s), 165);
}

} // namespace
