// SPDX-License-Identifier: MIT
// The plain stepper used to classify found objects; patterns are small, so a direct loop over
// the box and its ring is enough.
#include "files/pattern_step.h"

#include <bit>

RuleMap totalistic_rule_map(unsigned birth_counts, unsigned survival_counts) {
    RuleMap map{};
    for (unsigned index = 0; index < 512; ++index) {
        const bool alive = (index >> 4) & 1;
        const int neighbours = std::popcount(index & ~(1u << 4));
        const unsigned counts = alive ? survival_counts : birth_counts;
        map[index] = uint8_t((counts >> neighbours) & 1);
    }
    return map;
}

RuleMap life_rule_map() {
    return totalistic_rule_map(1u << 3, (1u << 2) | (1u << 3));
}

bool births_from_nothing(const RuleMap& rule) {
    return rule[0] != 0;
}

Pattern step_pattern(const Pattern& p, const RuleMap& rule) {
    Pattern next = make_pattern(p.width + 2, p.height + 2);
    next.left = p.left - 1;
    next.top = p.top - 1;
    const auto on = [&p](int x, int y) { return pattern_cell(p, x, y) == PAT_ON ? 1u : 0u; };
    for (int y = 0; y < next.height; ++y) {
        for (int x = 0; x < next.width; ++x) {
            // (x, y) of the new box is (x-1, y-1) of the old one.
            unsigned index = 0;
            for (int dy = -2; dy <= 0; ++dy) {
                for (int dx = -2; dx <= 0; ++dx) index = (index << 1) | on(x + dx, y + dy);
            }
            set_pattern_cell(next, x, y, rule[index] ? PAT_ON : PAT_OFF);
        }
    }
    return trimmed(next);
}

Pattern step_pattern(const Pattern& p, const RuleMap& rule, int generations) {
    Pattern current = trimmed(p);
    for (int g = 0; g < generations; ++g) current = step_pattern(current, rule);
    return current;
}
