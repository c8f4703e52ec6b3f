// SPDX-License-Identifier: MIT
#include "engine/neighbourhood_table.h"

#include <vector>

#include "engine/rules.h"

namespace {

// Places of the index: 0 the successor, 1 the cell, 2 + i neighbour nbr[i].
constexpr int PLACES = 10;
constexpr int PLACE_NEXT = 0;
constexpr int PLACE_CELL = 1;
constexpr int PLACE_FIRST_NEIGHBOUR = 2;

// The bit of the neighbourhood index that neighbour nbr[i] (NW, N, NE, W, E, SW, S, SE) fills.
constexpr int NEIGHBOUR_BIT[8] = {NEIGHBOUR_NW, NEIGHBOUR_N,  NEIGHBOUR_NE, NEIGHBOUR_W,
                                  NEIGHBOUR_E,  NEIGHBOUR_SW, NEIGHBOUR_S,  NEIGHBOUR_SE};

constexpr int DIGIT_UNK = 0, DIGIT_ON = 1, DIGIT_OFF = 2;

// What the consistent completions of a state allow: bit p of `can_on` (`can_off`) when some
// completion has place p ON (OFF); none when no completion is consistent.
struct Completions {
    uint16_t can_on;
    uint16_t can_off;
};

int power_of_three(int place) {
    int p = 1;
    for (int i = 0; i < place; ++i) p *= 3;
    return p;
}

} // namespace

// Every state is the union of its two states with its first unknown place decided, which have
// larger indices; so one pass from the top index down sees each state after both of its halves.
void build_neighbourhood_table(const RuleRecord& rule, NeighbourhoodTable& table) {
    std::vector<Completions> seen(NEIGHBOURHOOD_STATES);
    for (int index = NEIGHBOURHOOD_STATES - 1; index >= 0; --index) {
        int digits[PLACES];
        int first_unknown = -1;
        for (int place = 0, rest = index; place < PLACES; ++place, rest /= 3) {
            digits[place] = rest % 3;
            if (digits[place] == DIGIT_UNK && first_unknown < 0) first_unknown = place;
        }
        Completions& c = seen[static_cast<size_t>(index)];
        if (first_unknown >= 0) {
            const int step = power_of_three(first_unknown);
            const Completions& on = seen[static_cast<size_t>(index + DIGIT_ON * step)];
            const Completions& off = seen[static_cast<size_t>(index + DIGIT_OFF * step)];
            c.can_on = static_cast<uint16_t>(on.can_on | off.can_on);
            c.can_off = static_cast<uint16_t>(on.can_off | off.can_off);
            continue;
        }
        int neighbourhood = digits[PLACE_CELL] == DIGIT_ON ? 1 << CENTRE_BIT : 0;
        for (int i = 0; i < 8; ++i)
            if (digits[PLACE_FIRST_NEIGHBOUR + i] == DIGIT_ON)
                neighbourhood |= 1 << NEIGHBOUR_BIT[i];
        const int next = digits[PLACE_NEXT] == DIGIT_ON ? 1 : 0;
        c.can_on = c.can_off = 0;
        if (rule.next[neighbourhood] != next) continue;
        for (int place = 0; place < PLACES; ++place) {
            if (digits[place] == DIGIT_ON)
                c.can_on = static_cast<uint16_t>(c.can_on | 1 << place);
            else
                c.can_off = static_cast<uint16_t>(c.can_off | 1 << place);
        }
    }
    for (int index = 0; index < NEIGHBOURHOOD_STATES; ++index) {
        const Completions& c = seen[static_cast<size_t>(index)];
        if ((c.can_on | c.can_off) == 0) {
            table[index] = 0;
            continue;
        }
        // Known places allow only their own state; an unknown one is forced when only one is left.
        const uint16_t forced = static_cast<uint16_t>(c.can_on ^ c.can_off);
        NeighbourhoodEntry e = TT_CONSISTENT;
        int rest = index;
        for (int place = 0; place < PLACES; ++place, rest /= 3) {
            if (rest % 3 != DIGIT_UNK || !((forced >> place) & 1)) continue;
            const bool on = (c.can_on >> place) & 1;
            if (place == PLACE_NEXT) {
                e |= TT_NEXT_FORCED | (on ? TT_NEXT_ON : 0);
            } else if (place == PLACE_CELL) {
                e |= TT_CELL_FORCED | (on ? TT_CELL_ON : 0);
            } else {
                const int i = place - PLACE_FIRST_NEIGHBOUR;
                e |= NeighbourhoodEntry(1) << (NT_FORCED_SHIFT + i);
                if (on) e |= NeighbourhoodEntry(1) << (NT_ON_SHIFT + i);
            }
        }
        table[index] = e;
    }
}
