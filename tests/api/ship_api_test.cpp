// SPDX-License-Identifier: MIT
// The ship search of the public API (each ship a spaceship of the asked speed, as the stepper
// shows; runs cut by object budgets, stops, saves and thread changes find the ships of one
// uninterrupted run, in order) and the census's symmetry names of a box search.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "api/quorvex.h"
#include "tests/support/life.h"

namespace {

using namespace quorvex;

// Five ships of at most 30 rows, found in a few ten thousand partial ships.
ShipSpec c3_ships() {
    ShipSpec spec;
    spec.speed = "c/3";
    spec.width = 14;
    spec.symmetry = ShipSymmetry::EVEN;
    spec.every_ship = true;
    spec.max_length = 30;
    return spec;
}

ShipSearchPtr made(const ShipSpec& spec) {
    std::vector<Error> errors;
    ShipSearchPtr s = make_ship_search(spec, errors);
    EXPECT_TRUE(s) << (errors.empty() ? "" : errors[0].message);
    return s;
}

class Ships : public ShipSearchObserver {
  public:
    void object_found(const ShipSearch&, const FoundObject& o) override { found.push_back(o); }
    std::vector<FoundObject> found;
};

CellSet cell_set(const std::vector<CellPosition>& cells) {
    CellSet set;
    for (const CellPosition& c : cells) set.insert({c.row, c.col});
    return set;
}

std::vector<std::string> codes(const std::vector<FoundObject>& objects) {
    std::vector<std::string> out;
    for (const FoundObject& o : objects) out.push_back(o.apgcode);
    return out;
}

TEST(ShipApi, ShipsAreSpaceshipsOfTheSpeedAsked) {
    ShipSearchPtr s = made(c3_ships());
    Ships seen;
    // Limits past what the clock can count are no limits (they once ended the run at once).
    Budget unbounded;
    unbounded.seconds = std::numeric_limits<double>::infinity();
    unbounded.progress_every = 1e12;
    const RunResult r = run(*s, unbounded, &seen);
    EXPECT_EQ(r.end, RunEnd::FINISHED);
    EXPECT_EQ(state(*s), SearchState::FINISHED);
    ASSERT_EQ(seen.found.size(), 5u);
    EXPECT_EQ(objects_found(*s), 5);
    EXPECT_EQ(conclusion(*s),
              "Search completed: 5 ships of speed c/3, width 14 and even symmetry of at most 30 "
              "rows.");
    const LifeRule life = conway_rule();
    for (const FoundObject& ship : seen.found) {
        ASSERT_TRUE(ship.classified) << ship.not_classified;
        EXPECT_EQ(ship.kind, ObjectKind::SPACESHIP);
        EXPECT_EQ(ship.period, 3);
        EXPECT_EQ(std::abs(ship.dx) + std::abs(ship.dy), 1) << ship.apgcode;
        const CellSet start = cell_set(ship.generations[0]);
        EXPECT_EQ(int(start.size()), ship.population);
        // Back to itself, moved, after its period; never the same before.
        EXPECT_EQ(step_life(start, life, 3), shifted(start, ship.dy, ship.dx)) << ship.apgcode;
        EXPECT_NE(step_life(start, life, 1), start);
        // The ship is even-symmetric across its width.
        for (const CellPosition& c : ship.generations[0])
            EXPECT_TRUE(start.count({c.row, 14 - 1 - c.col})) << ship.apgcode;
    }
}

// Not every ship: the first (shortest) one answers the question, even when a run stopped at it.
TEST(ShipApi, TheFirstShipAnswersTheQuestion) {
    ShipSpec first = c3_ships();
    first.width = 12;
    first.every_ship = false;
    first.max_length = 0;
    for (const int budget : {0, 1}) {
        ShipSearchPtr s = made(first);
        Ships seen;
        Budget b;
        b.objects = budget;
        EXPECT_EQ(run(*s, b, &seen).end, RunEnd::FINISHED);
        EXPECT_EQ(state(*s), SearchState::FINISHED);
        ASSERT_EQ(seen.found.size(), 1u);
        EXPECT_EQ(seen.found[0].apgcode, "xq3_3u0228mc53bgzof0882d6koq1");
        EXPECT_EQ(conclusion(*s), "");
    }
}

TEST(ShipApi, CutRunsSavesAndThreadsFindTheShipsOfOneRun) {
    std::vector<std::string> whole;
    {
        ShipSearchPtr s = made(c3_ships());
        Ships seen;
        run(*s, Budget{}, &seen);
        whole = codes(seen.found);
    }
    ShipSpec spec = c3_ships();
    spec.threads = 3;
    ShipSearchPtr s = made(spec);
    Ships seen;
    Budget one;
    one.objects = 1;
    RunResult r = run(*s, one, &seen);
    EXPECT_EQ(r.end, RunEnd::OBJECTS);
    EXPECT_EQ(state(*s), SearchState::PAUSED_AT_OBJECT);
    // A stop asked between two runs ends the next at once.
    request_stop(*s);
    EXPECT_EQ(run(*s, Budget{}, &seen).end, RunEnd::STOPPED);
    Budget few;
    few.calculations = 1000;
    EXPECT_EQ(run(*s, few, &seen).end, RunEnd::CALCULATIONS);
    std::vector<Error> errors;
    ASSERT_TRUE(set_threads(*s, 2, errors));
    std::string bytes;
    ASSERT_TRUE(save_text(*s, bytes, errors));
    ShipSearchPtr loaded = load_ship_text(bytes, errors);
    ASSERT_TRUE(loaded) << (errors.empty() ? "" : errors[0].message);
    EXPECT_EQ(objects_found(*loaded), objects_found(*s));
    ASSERT_TRUE(set_threads(*loaded, 4, errors));
    r = run(*loaded, Budget{}, &seen);
    EXPECT_EQ(r.end, RunEnd::FINISHED);
    EXPECT_EQ(codes(seen.found), whole);
    EXPECT_TRUE(errors.empty());
}

TEST(ShipApi, BadQuestionsAndWrongStatesAreErrors) {
    ShipSpec bad;
    bad.speed = "c";
    bad.width = 12;
    bad.symmetry = ShipSymmetry::ODD; // an odd symmetry needs an odd width
    bad.rule = "B3/S23x";
    bad.threads = 0;
    std::set<std::string> fields;
    for (const Error& e : validate(bad)) fields.insert(e.field);
    EXPECT_EQ(fields, (std::set<std::string>{"speed", "rule", "threads"}));
    bad.speed = "c/4";
    bad.rule = "B3/S23";
    bad.threads = 1;
    const std::vector<Error> errors = validate(bad);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("cannot search ships of speed c/4, width 12"),
              std::string::npos)
        << errors[0].message;

    ShipSearchPtr s = made(c3_ships());
    // From inside its own run, a save is refused.
    struct Saver : ShipSearchObserver {
        void object_found(const ShipSearch& search, const FoundObject&) override {
            std::string bytes;
            std::vector<Error> e;
            refused = !save_text(const_cast<ShipSearch&>(search), bytes, e) && !e.empty() &&
                      e[0].code == ErrorCode::WRONG_STATE;
        }
        bool refused = false;
    } saver;
    Budget one;
    one.objects = 1;
    run(*s, one, &saver);
    EXPECT_TRUE(saver.refused);
    run(*s, Budget{}, nullptr);
    const RunResult after = run(*s, Budget{}, nullptr);
    EXPECT_EQ(after.end, RunEnd::FAILED);
    ASSERT_FALSE(after.errors.empty());
    EXPECT_EQ(after.errors[0].code, ErrorCode::WRONG_STATE);
    std::vector<Error> load_errors;
    EXPECT_FALSE(load_ship_text("not a state", load_errors));
    ASSERT_FALSE(load_errors.empty());
    EXPECT_EQ(load_errors[0].code, ErrorCode::READ_FAILED);
}

// The census's names mean a box symmetry by the box's parity: the same objects as that
// symmetry; a name the parity does not fit is refused in the tool's words.
TEST(CensusSymmetry, NamesSearchTheSymmetryTheParityGives) {
    struct Case {
        const char* name;
        int rows, cols;
        Symmetry same;
    };
    const Case cases[] = {
        {"C2_4", 6, 6, Symmetry::ORIGIN},    {"C2_1", 5, 5, Symmetry::ORIGIN},
        {"D2_+1", 6, 5, Symmetry::MIRROR_X}, // the axis down the middle column
        {"D2_+1", 5, 6, Symmetry::MIRROR_Y}, {"D8_1", 7, 7, Symmetry::EIGHT_FOLD},
    };
    for (const Case& c : cases) {
        SearchSpec named, plain;
        named.rows = plain.rows = c.rows;
        named.cols = plain.cols = c.cols;
        named.period = plain.period = 2;
        named.symmetry_name = c.name;
        plain.symmetry = c.same;
        std::vector<Error> errors;
        SearchPtr a = make_search(named, errors), b = make_search(plain, errors);
        ASSERT_TRUE(a && b) << c.name << ": " << (errors.empty() ? "" : errors[0].message);
        std::string sa, sb;
        ASSERT_TRUE(save_text(*a, sa, errors) && save_text(*b, sb, errors));
        // The same search: the same state text.
        EXPECT_EQ(sa, sb) << c.name;
    }
    SearchSpec odd;
    odd.rows = odd.cols = 5;
    odd.symmetry_name = "C2_4";
    std::vector<Error> errors = validate(odd);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].field, "symmetry");
    EXPECT_EQ(errors[0].message, "symmetry: C2_4 does not fit a box of 5 rows and 5 columns: its "
                                 "centre is a corner between cells: even numbers of rows and "
                                 "columns");
    odd.symmetry_name = "D8_2";
    errors = validate(odd);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "symmetry: unknown symmetry 'D8_2'");
}

} // namespace
