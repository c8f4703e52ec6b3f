// SPDX-License-Identifier: MIT
#include "ships/ship_object.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/rule_text.h"

// Turns a found ship into the object the outputs use, and words what an ended search proved.
// ship_object lays all phases over one common window, then classifies the trimmed phase 0 and adds
// the rule's texts and the islands. ship_conclusion tests narrow claims before wide ones, so the
// order of its returns matters.
CapturedObject ship_object(const FoundShip& ship, const ShipQuestion& q, const RuleRecord& rule) {
    CapturedObject object;
    object.gen0 = trimmed(ship.phases[0]);
    // Every phase over one window, as the box search writes them.
    int top = INT_MAX, bottom = INT_MIN;
    for (const Pattern& phase : ship.phases) {
        top = std::min(top, phase.top);
        bottom = std::max(bottom, phase.top + phase.height);
    }
    for (const Pattern& phase : ship.phases) {
        Pattern window = make_pattern(q.width, bottom - top);
        window.top = top;
        // Rows shift by phase.top - top, columns stay: with tops 0 and -1 and heights of 3, the
        // window has 4 rows and the first phase's row 0 lands on row 1.
        for (int y = 0; y < phase.height; ++y)
            for (int x = 0; x < phase.width; ++x)
                set_pattern_cell(window, x, y + phase.top - top, pattern_cell(phase, x, y));
        object.generations.push_back(window);
    }
    ObjectHints hints;
    // A glide-reflective ship is only its mirror image after q.period generations, so period 3
    // gives a hint of 6.
    hints.period = q.period * (q.glide ? 2 : 1);
    object.classified =
        classify_object(object.gen0, q.rule, hints, object.info, object.not_classified);
    object.rule = canonical_text(rule);
    object.census_rule = rule_census_name(rule);
    find_islands(object, q.rule);
    return object;
}

std::string ship_conclusion(const ShipQuestion& q, const ShipProgress& progress,
                            ShipOutcome outcome) {
    if (outcome == SHIPS_OUT_OF_MEMORY)
        return "The search ended without an answer: its partial ships do not fit in " +
               std::to_string(q.memory_limit >> 20) + " MiB (--memory) even after deepening.";
    if (outcome != SHIPS_EXHAUSTED) return "";
    // length_limited is set only once something was cut for length, so a search that ended short
    // of the limit still claims "at any length".
    const std::string limit =
        progress.length_limited ? " of at most " + std::to_string(q.max_length) + " rows" : "";
    // A piece covers only its share of the partial ships, so it must not reach the general claims
    // below.
    if (progress.pieces > 0 && progress.ships == 0)
        return "Piece " + std::to_string(progress.piece + 1) + " of " +
               std::to_string(progress.pieces) + " ended without a spaceship of " +
               ship_question_text(q) + limit + " (there is none when every piece ends so).";
    if (progress.ships == 0 && (!q.front.empty() || !q.back.empty()))
        return "No spaceship of " + ship_question_text(q) + limit +
               (q.front.empty() ? " ends with the back given." : " begins with the front given.");
    if (progress.ships == 0)
        return "No spaceship of " + ship_question_text(q) + " exists" +
               (limit.empty() ? " at any length" : limit) + ".";
    if (q.every_ship)
        return "Search completed: " + std::to_string(progress.ships) + " ship" +
               (progress.ships == 1 ? "" : "s") + " of " + ship_question_text(q) + limit + ".";
    return "";
}
