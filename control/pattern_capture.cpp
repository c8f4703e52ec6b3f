// SPDX-License-Identifier: MIT
#include "control/pattern_capture.h"

#include <algorithm>
#include <iterator>

#include "control/run_control.h"
#include "engine/cell.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/search_state.h"
#include "engine/settings.h"

namespace {

uint8_t pattern_value(const Cell* cell) {
    switch (cell->state) {
    case ON:
        return PAT_ON;
    case OFF:
        return PAT_OFF;
    default:
        return PAT_UNKNOWN;
    }
}

std::string text_of_rule(const RuleRecord& r) {
    return rule_to_text(r);
}

// The record's map has the pattern stepper's index, so every family steps as it is searched.
RuleMap map_of_rule(const RuleRecord& r) {
    RuleMap map{};
    std::copy(std::begin(r.next), std::end(r.next), map.begin());
    return map;
}

} // namespace

FoundObject capture_found_object(Search& s) {
    const SearchSettings& settings = s.settings;
    FoundObject object;
    object.number = s.own.solutions_found;
    object.rows = std::clamp(settings.row_count, 0, MAX_ROWS);
    object.cols = std::clamp(settings.col_count, 0, MAX_COLS);
    const int gens = std::clamp(settings.gen_count, 1, MAX_GENS);
    object.rule = map_of_rule(s.rule);
    object.rule_text = text_of_rule(s.rule);
    object.census_rule = rule_census_name(s.rule);
    object.hints.period = gens;
    object.hints.transform =
        Orientation((settings.trans_rotation & 3) + 4 * (settings.trans_flip & 1));

    // The whole area first, then one box for all generations: kept small, as a long search may
    // report thousands of objects, and equal in every phase, so that they lie as they were found.
    std::vector<Pattern> full(gens, make_pattern(object.cols, object.rows));
    int left = object.cols, top = object.rows, right = -1, bottom = -1;
    for (int g = 0; g < gens; ++g) {
        for (int r = 0; r < object.rows; ++r) {
            for (int c = 0; c < object.cols; ++c) {
                const uint8_t v = pattern_value(find_cell(s, r + 1, c + 1, g));
                set_pattern_cell(full[g], c, r, v);
                if (v == PAT_OFF) continue;
                left = std::min(left, c);
                right = std::max(right, c);
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
        }
    }
    const PatternBox box = right < 0 ? PatternBox{0, 0, 0, 0}
                                     : PatternBox{left, top, right - left + 1, bottom - top + 1};
    for (const Pattern& p : full) object.phases.push_back(crop(p, box));
    return object;
}

std::string rule_text_for_patterns(bool search_exists) {
    if (search_exists) return text_of_rule(active_search().rule);
    // Parsed into a rule of its own: copying changes nothing the next Prepare reads.
    RuleRecord edited;
    std::string error, note;
    if (!read_rule_text(settings.rule_string, edited, error, note)) return "";
    return text_of_rule(edited);
}
