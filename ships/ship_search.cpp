// SPDX-License-Identifier: MIT
#include "ships/ship_search.h"

#include <algorithm>
#include <cassert>
#include <numeric>
#include <thread>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

#include "engine/checks.h"
#include "files/object_info.h"
#include "ships/ship_record.h"

bool read_ship_speed(const std::string& text, int& shift, int& period) {
    const size_t c = text.find("c/");
    if (c == std::string::npos || text.size() == c + 2) return false;
    const std::string numerator = text.substr(0, c), denominator = text.substr(c + 2);
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 4 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!(numerator.empty() || digits(numerator)) || !digits(denominator)) return false;
    shift = numerator.empty() ? 1 : std::stoi(numerator);
    period = std::stoi(denominator);
    return true;
}

std::string ship_speed_name(const ShipQuestion& q) {
    return (q.shift == 1 ? "" : std::to_string(q.shift)) + "c/" + std::to_string(q.period);
}

std::string ship_question_text(const ShipQuestion& q) {
    std::string text =
        "speed " + ship_speed_name(q) + ", width " + std::to_string(q.width) + " and ";
    text += q.glide ? "glide reflection"
            : q.symmetry == SHIP_ASYMMETRIC
                ? "no symmetry"
                : std::string(ship_symmetry_name(q.symmetry)) + " symmetry";
    return text;
}

const char* ship_symmetry_name(ShipSymmetry symmetry) {
    switch (symmetry) {
    case SHIP_ASYMMETRIC:
        return "none";
    case SHIP_ODD:
        return "odd";
    case SHIP_EVEN:
        return "even";
    case SHIP_GUTTER:
        return "gutter";
    }
    return "?";
}

namespace {

// The block index of pattern_step.h with the columns mirrored (west and east swapped).
int mirrored_block(int index) {
    auto bit = [&](int b) { return (index >> b) & 1; };
    return bit(8) << 6 | bit(7) << 7 | bit(6) << 8 | bit(5) << 3 | bit(4) << 4 | bit(3) << 5 |
           bit(2) << 0 | bit(1) << 1 | bit(0) << 2;
}

// The block index with the rows above and below swapped (the block mirrored top to bottom).
int flipped_block(int index) {
    return (index & 7) << 6 | (index & 0x38) | (index >> 6 & 7);
}

bool mirror_symmetric(const RuleMap& rule) {
    for (int i = 0; i < 512; ++i)
        if (rule[i] != rule[mirrored_block(i)]) return false;
    return true;
}

uint64_t reverse_bits(uint64_t v) {
    v = (v >> 1 & 0x5555555555555555ULL) | (v & 0x5555555555555555ULL) << 1;
    v = (v >> 2 & 0x3333333333333333ULL) | (v & 0x3333333333333333ULL) << 2;
    v = (v >> 4 & 0x0F0F0F0F0F0F0F0FULL) | (v & 0x0F0F0F0F0F0F0F0FULL) << 4;
    return __builtin_bswap64(v);
}

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

} // namespace

uint64_t mirrored_row(int width, uint64_t row) {
    return reverse_bits(row) >> (60 - width);
}

void build_row_plan(const ShipQuestion& q, RowPlan& plan) {
    plan.width = q.width;
    plan.symmetry = q.symmetry;
    for (int ab = 0; ab < 64; ++ab)
        for (int x = 0; x < 8; ++x) {
            int a = ab & 7, b = ab >> 3;
            int index = (a & 1) << 8 | (a >> 1 & 1) << 7 | (a >> 2) << 6 | (b & 1) << 5 |
                        (b >> 1 & 1) << 4 | (b >> 2) << 3 | (x & 1) << 2 | (x >> 1 & 1) << 1 |
                        (x >> 2);
            plan.allowed[ab][q.rule[index] & 1] |= uint8_t(1 << x);
        }
    // Step s checks column s - 1 and chooses the bit of column s.
    int w = q.width, h = w / 2;
    switch (q.symmetry) {
    case SHIP_ASYMMETRIC:
        plan.steps = w + 2;
        for (int s = 0; s < plan.steps; ++s) plan.new_bit[s] = s < w ? BIT_FREE : BIT_ZERO;
        break;
    case SHIP_ODD:
        plan.steps = h + 2;
        for (int s = 0; s <= h; ++s) plan.new_bit[s] = BIT_FREE;
        plan.new_bit[h + 1] = BIT_COPY_WESTERN;
        break;
    case SHIP_EVEN:
        plan.steps = h + 1;
        for (int s = 0; s < h; ++s) plan.new_bit[s] = BIT_FREE;
        plan.new_bit[h] = BIT_COPY_CENTRE;
        break;
    case SHIP_GUTTER:
        plan.steps = h + 2;
        for (int s = 0; s < h; ++s) plan.new_bit[s] = BIT_FREE;
        plan.new_bit[h] = BIT_ZERO;
        plan.new_bit[h + 1] = BIT_COPY_WESTERN;
        break;
    }
}

namespace {

// The values the new bit may take from a state (bit 0 column j-1, bit 1 column j): a mask over
// {0, 1}.
int bit_options(NewBit kind, int state) {
    switch (kind) {
    case BIT_FREE:
        return 3;
    case BIT_ZERO:
        return 1;
    case BIT_COPY_CENTRE:
        return 1 << (state >> 1);
    case BIT_COPY_WESTERN:
        return 1 << (state & 1);
    }
    return 0;
}

// For a step's kind, its mask of allowed windows and the states alive after it, the states alive
// before it (bit 0 column j-1, bit 1 column j; a state is alive when the rest of the row can
// still be chosen from it).
struct StepTable {
    uint8_t alive_before[4][256][16];
};

StepTable build_step_table() {
    StepTable table{};
    for (int kind = 0; kind < 4; ++kind)
        for (int mask = 0; mask < 256; ++mask)
            for (int after = 0; after < 16; ++after) {
                uint8_t live = 0;
                for (int state = 0; state < 4; ++state) {
                    int options = bit_options(NewBit(kind), state);
                    for (int v = 0; v < 2; ++v)
                        if ((options >> v & 1) && (mask >> (state | v << 2) & 1) &&
                            (after >> (state >> 1 | v << 1) & 1))
                            live |= uint8_t(1 << state);
                }
                table.alive_before[kind][mask][after] = live;
            }
    return table;
}

const StepTable& step_table() {
    static const StepTable table = build_step_table();
    return table;
}

// The states alive before each step; alive[plan.steps] holds every state. Returns alive[0].
int backward_pass(const RowPlan& plan, uint64_t above, uint64_t centre, uint64_t next,
                  uint8_t* masks, uint8_t* alive) {
    const StepTable& table = step_table();
    uint8_t live = 0xf;
    alive[plan.steps] = live;
    for (int s = plan.steps - 1; s >= 0; --s) {
        int ab = int(above >> s & 7) | int(centre >> s & 7) << 3;
        uint8_t mask = plan.allowed[ab][next >> (s + 1) & 1];
        masks[s] = mask;
        live = table.alive_before[plan.new_bit[s]][mask][live];
        alive[s] = live;
        if (!live) return 0;
    }
    return live;
}

// The full row from the bits chosen for the free half.
[[gnu::always_inline]] inline uint64_t complete_row(const RowPlan& plan, uint64_t chosen) {
    if (plan.symmetry == SHIP_ASYMMETRIC) return chosen;
    uint64_t half = chosen & ((uint64_t{1} << ((plan.width + 1) / 2 + 2)) - 1);
    return half | mirrored_row(plan.width, half);
}

// Emits every row the alive states allow; emit returns false to stop, and so does this.
template <typename Emit>
bool forward_pass(const RowPlan& plan, const uint8_t* masks, const uint8_t* alive, int s, int state,
                  uint64_t chosen, Emit& emit) {
    if (s == plan.steps) return emit(complete_row(plan, chosen));
    int options = bit_options(plan.new_bit[s], state);
    for (int v = 0; v < 2; ++v) {
        if (!(options >> v & 1) || !(masks[s] >> (state | v << 2) & 1)) continue;
        int to = state >> 1 | v << 1;
        if (!(alive[s + 1] >> to & 1)) continue;
        if (!forward_pass(plan, masks, alive, s + 1, to, chosen | uint64_t(v) << (s + 2), emit))
            return false;
    }
    return true;
}

bool row_has_extension(const RowPlan& plan, uint64_t above, uint64_t centre, uint64_t next) {
    uint8_t masks[MAX_SHIP_WIDTH + 3], alive[MAX_SHIP_WIDTH + 3];
    return backward_pass(plan, above, centre, next, masks, alive) & 1;
}

// Calls emit(x) for every extension x until it returns false; false when it did.
template <typename Emit>
bool for_each_extension(const RowPlan& plan, uint64_t above, uint64_t centre, uint64_t next,
                        Emit&& emit) {
    uint8_t masks[MAX_SHIP_WIDTH + 3], alive[MAX_SHIP_WIDTH + 3];
    if (!(backward_pass(plan, above, centre, next, masks, alive) & 1)) return true;
    return forward_pass(plan, masks, alive, 0, 0, 0, emit);
}

} // namespace

std::string ship_question_refusal(const ShipQuestion& q) {
    if (q.shift < 1 || q.shift >= q.period)
        return "the speed must be below c and above 0 (1 <= shift < period)";
    if (q.period > MAX_SHIP_PERIOD)
        return "the period must be 2.." + std::to_string(MAX_SHIP_PERIOD);
    if (std::gcd(q.shift, q.period) != 1)
        return "the shift and the period share a factor (" + std::to_string(q.shift) + "c/" +
               std::to_string(q.period) + "): only speeds in lowest terms are searched";
    if (q.width < 1 || q.width > MAX_SHIP_WIDTH)
        return "the width must be 1.." + std::to_string(MAX_SHIP_WIDTH);
    if ((q.symmetry == SHIP_ODD || q.symmetry == SHIP_GUTTER) && q.width % 2 == 0)
        return std::string(ship_symmetry_name(q.symmetry)) + " symmetry needs an odd width";
    if (q.symmetry == SHIP_EVEN && q.width % 2 == 1) return "even symmetry needs an even width";
    if (q.symmetry == SHIP_GUTTER && q.width < 3)
        return "gutter symmetry needs a width of at least 3";
    if (q.rule[0] & 1)
        return "the rule gives birth from nothing (B0): no ship lives on an empty plane";
    if (q.symmetry != SHIP_ASYMMETRIC && !mirror_symmetric(q.rule))
        return "the rule is not symmetric under a left-right mirror, so " +
               std::string(ship_symmetry_name(q.symmetry)) + " symmetry cannot be searched";
    if (q.glide && q.symmetry != SHIP_ASYMMETRIC)
        return "a glide-reflective ship has no mirror symmetry of its own: use symmetry none";
    if (q.glide && !mirror_symmetric(q.rule))
        return "the rule is not symmetric under a left-right mirror, so glide-reflective ships "
               "cannot be searched";
    if (q.max_length < 0) return "the length limit must be 0 (none) or more";
    if (q.memory_limit < 0) return "the memory limit must be 0 (none) or more";
    if (!q.front.empty() && !q.back.empty())
        return "a front and a back cannot both be given (the search runs from one end)";
    if (!q.back.empty() && q.glide)
        return "a back is not searched from for glide-reflective ships; give a front instead";
    for (const bool is_back : {false, true}) {
        const std::vector<uint64_t>& rows = is_back ? q.back : q.front;
        const std::string end = is_back ? "back" : "front";
        if (rows.empty()) continue;
        if ((is_back ? rows.back() : rows.front()) == 0)
            return is_back ? "the back's last row is empty" : "the front's first row is empty";
        const uint64_t width_mask = ((uint64_t{1} << q.width) - 1) << 2;
        for (uint64_t row : rows) {
            if (row & ~width_mask) return "the " + end + " is wider than the width";
            if (q.symmetry != SHIP_ASYMMETRIC && (reverse_bits(row) >> (60 - q.width)) != row)
                return "the " + end + " is not " + ship_symmetry_name(q.symmetry) +
                       "-symmetric in the width";
            if (q.symmetry == SHIP_GUTTER && (row >> (q.width / 2 + 2) & 1))
                return "the " + end + " has cells in the gutter";
        }
    }
    return "";
}

namespace {

// The phase of the row of a key (keys in front of the ship are negative).
int phase_of_key(const ShipSearch& s, long long key) {
    const int p = s.q.period;
    return int(((key * s.key_inverse) % p + p) % p);
}

// True when a node at this depth goes into the set of states: its futures are its state's. While
// a given front fixes rows of generation 0, they also depend on the depth, so those nodes stay
// out of the set.
bool merges_states(const ShipSearch& s, long long depth) {
    return depth >= (long long)s.given_rows.size() * s.q.period;
}

// A weight for each row of a state: odd, and unlike each other in every bit.
struct RowWeights {
    uint64_t of[2 * MAX_SHIP_PERIOD];
};
constexpr RowWeights row_weights() {
    RowWeights weights{};
    uint64_t weight = 0x9e3779b97f4a7c15ULL;
    for (uint64_t& w : weights.of) {
        w = weight;
        weight = weight * 0xd6e8feb86659fd93ULL + 2; // stays odd
    }
    return weights;
}
constexpr RowWeights ROW_WEIGHTS = row_weights();

// The rows times their weights, summed and mixed once: the products do not wait for each other,
// as a chain of mixes would.
uint64_t state_hash(const uint64_t* state, int n) {
    uint64_t h = 0x243f6a8885a308d3ULL;
    for (int i = 0; i < n; ++i) h += (state[i] + uint64_t(i)) * ROW_WEIGHTS.of[i];
    return mix(h, uint64_t(n));
}

// True when node's last 2p rows are `state` (oldest first).
bool node_has_state(const ShipSearch& s, uint32_t node, const uint64_t* state, int phase) {
    const int n = s.state_rows;
    if (s.q.glide && s.phases[node] != phase) return false;
    // The states of the level being extended and of the next one are at hand, in one place.
    const std::vector<uint64_t>* kept = nullptr;
    size_t at = 0;
    if (node >= s.level_end) {
        kept = &s.next_states;
        at = size_t(node - s.level_end) * n;
    } else if (node >= s.level_begin) {
        kept = &s.level_states;
        at = size_t(node - s.level_begin) * n;
    }
    if (kept) return std::equal(state, state + n, kept->data() + at);
    for (int i = n - 1; i >= 0; --i) {
        if (s.rows[node] != state[i]) return false;
        node = s.parents[node];
    }
    return true;
}

using SlotShard = ShipSearch::SlotShard;

SlotShard& shard_of(ShipSearch& s, uint32_t tag) {
    return s.shards[tag >> (32 - SLOT_SHARD_BITS)];
}

// The first slot of a shard to look at for a tag: its bits mixed, then scaled to the shard's
// size (any size, not only a power of two), so that the order of the tags is kept.
size_t slot_of(const SlotShard& shard, uint32_t tag) {
    const uint64_t mixed = (uint64_t(tag) * 0x9e3779b97f4a7c15ULL) >> 32;
    return size_t((mixed * shard.slots.size()) >> 32);
}

// A shard grows before it is more than 7/10 full, by half (see grow_shard): it then spends 1.4
// to 2.1 slots on a state, where doubling at half full spent 2 to 4. The slots are most of the
// memory of a wide search (a GiB of the 2 GiB of c/4 17 wide), and the probes a little longer stay
// within a cache line or two.
bool shard_is_full(const SlotShard& shard) {
    return 10 * (shard.count + 1) > 7 * shard.slots.size();
}

size_t next_slot(const SlotShard& shard, size_t i) {
    return i + 1 == shard.slots.size() ? 0 : i + 1;
}

void grow_shard(SlotShard& shard) {
    std::vector<Slot> old;
    old.swap(shard.slots);
    // Shards grow by half, small ones (below 64 Ki slots) by two halves at once: their
    // rehashing is most of the work and their room little of the memory. The sizes are those of
    // one sequence either way (16, 24, 36, ... each half again), so that a large shard's size
    // does not depend on where the small steps ended.
    const size_t size = old.size();
    size_t grown = size == 0 ? 16 : size + size / 2;
    if (size != 0 && size < (size_t{1} << 16)) grown += grown / 2;
    shard.slots.assign(grown, Slot{});
    shard.count = 0;
    // The tags are met nearly in the order of their new slots, so the writes run along the
    // new table.
    for (const Slot& slot : old) {
        if (slot.node == NO_NODE || slot.node == DROPPED_SLOT) continue;
        size_t i = slot_of(shard, slot.tag);
        while (shard.slots[i].node != NO_NODE) i = next_slot(shard, i);
        shard.slots[i] = slot;
        ++shard.count;
    }
}

// 32 bits of the hash of a state (and, gliding, its phase).
uint32_t state_tag(const ShipSearch& s, const uint64_t* state, int phase) {
    uint64_t hash = state_hash(state, s.state_rows);
    if (s.q.glide) hash = mix(hash, uint64_t(phase));
    return uint32_t(hash >> 32) ^ uint32_t(hash);
}

// The slot in the shard holding a state equal to `state` by `same` (probing from the tag's
// first slot), or, when there is none, the free slot after the probe.
template <typename Same>
size_t probe(const SlotShard& shard, uint32_t tag, Same&& same, bool& found) {
    size_t i = slot_of(shard, tag);
    while (shard.slots[i].node != NO_NODE) {
        const Slot& slot = shard.slots[i];
        if (slot.tag == tag && slot.node != DROPPED_SLOT && same(slot.node)) {
            found = true;
            return i;
        }
        i = next_slot(shard, i);
    }
    found = false;
    return i;
}

// The node holding the state, or NO_NODE after recording it for `node` (when node is not NO_NODE).
uint32_t find_or_insert(ShipSearch& s, const uint64_t* state, uint32_t tag, int phase,
                        uint32_t node) {
    SlotShard& shard = shard_of(s, tag);
    if (shard_is_full(shard)) grow_shard(shard);
    bool found = false;
    const size_t i = probe(
        shard, tag, [&](uint32_t other) { return node_has_state(s, other, state, phase); }, found);
    if (found) return shard.slots[i].node;
    if (node != NO_NODE) {
        shard.slots[i] = Slot{tag, node};
        ++shard.count;
    }
    return NO_NODE;
}

// The ship of a sequence of rows (key 0 first, trailing empty rows dropped).
FoundShip ship_of_sequence(const ShipSearch& s, const std::vector<uint64_t>& sequence) {
    // From the back the keys run p*i - k*t, and the ship comes out mirrored top to bottom.
    int p = s.q.period, k = s.from_back ? -s.q.shift : s.q.shift;
    FoundShip ship;
    ship.phases.resize(p);
    for (int t = 0; t < p; ++t) {
        // Rows i of phase t have keys p*i + k*t; find the range within the sequence.
        int lowest = INT32_MAX, highest = INT32_MIN;
        for (int m = 0; m < int(sequence.size()); ++m)
            if (m * s.key_inverse % p == t && sequence[m]) {
                int i = (m - k * t) / p;
                lowest = std::min(lowest, i);
                highest = std::max(highest, i);
            }
        Pattern& phase = ship.phases[t];
        if (lowest > highest) {
            phase = make_pattern(0, 0);
            continue;
        }
        phase = make_pattern(s.q.width, highest - lowest + 1);
        phase.top = lowest;
        for (int i = lowest; i <= highest; ++i) {
            int m = p * i + k * t;
            if (m < 0 || m >= int(sequence.size())) continue;
            const int y = s.from_back ? highest - i : i - lowest;
            for (int c = 0; c < s.q.width; ++c)
                if (sequence[m] >> (c + 2) & 1) set_pattern_cell(phase, c, y, PAT_ON);
        }
        if (s.from_back) phase.top = -highest;
        ship.length = std::max(ship.length, phase.height);
    }
    return ship;
}

// Checks the ship on the unbounded plane and tells the observer if it is new; false when the
// observer ends the search.
bool report_sequence(ShipSearch& s, std::vector<uint64_t> sequence) {
    while (!sequence.empty() && sequence.back() == 0) sequence.pop_back();
    FoundShip ship = ship_of_sequence(s, sequence);
    if (s.q.max_length && ship.length > s.q.max_length) {
        s.progress.length_limited = true;
        return true;
    }
    ObjectInfo info;
    std::string error;
    ObjectHints hints;
    int turns = s.q.glide ? 2 : 1; // a glide-reflective ship is itself again after 2p
    hints.period = turns * s.q.period;
    // (A glide-reflective search may also meet a ship that is its own mirror image: period p.)
    bool is_ship = classify_object(trimmed(ship.phases[0]), s.q.rule, hints, info, error) &&
                   info.kind == KIND_SPACESHIP && info.dx == 0 &&
                   ((info.period == hints.period && info.dy == -turns * s.q.shift) ||
                    (info.period == s.q.period && info.dy == -s.q.shift));
    assert(is_ship && "every completed sequence is a ship of the speed asked for");
    if (!is_ship || !note_if_new(s.seen, object_key(info))) return true;
    ++s.progress.ships;
    return !s.observer.ship_found || s.observer.ship_found(s.observer.context, ship);
}

// The rows from the root to node (key 0 first).
std::vector<uint64_t> primary_sequence(const ShipSearch& s, uint32_t node) {
    std::vector<uint64_t> sequence;
    for (; node != s.root; node = s.parents[node]) sequence.push_back(s.rows[node]);
    std::reverse(sequence.begin(), sequence.end());
    return sequence;
}

// Every way from the root to a ship end, through the other parents as well; false when the
// observer ended the search.
bool report_every_front(ShipSearch& s, uint32_t end) {
    std::vector<uint64_t> reversed;
    std::vector<uint32_t> on_path;
    bool go_on = true;
    auto walk = [&](auto& self, uint32_t node) -> void {
        if (!go_on) return;
        if (node == s.root) {
            go_on = report_sequence(s, std::vector<uint64_t>(reversed.rbegin(), reversed.rend()));
            return;
        }
        if (int(reversed.size()) >= s.max_depth) return;
        // Without a length limit, a front passes no state twice.
        if (!s.q.max_length && std::find(on_path.begin(), on_path.end(), node) != on_path.end())
            return;
        reversed.push_back(s.rows[node]);
        on_path.push_back(node);
        self(self, s.parents[node]);
        auto [from, to] = s.other_parents.equal_range(node);
        std::vector<uint32_t> others;
        for (auto it = from; it != to; ++it) others.push_back(it->second);
        for (uint32_t other : others) self(self, other);
        reversed.pop_back();
        on_path.pop_back();
    };
    walk(walk, end);
    return go_on;
}

// Ends the search; for every ship, first the ships of every front into each end met. Stopped in
// the middle of those, the search is not over: going on gives the rest (the ships told of are
// not told again).
ShipOutcome finish(ShipSearch& s, ShipOutcome outcome) {
    if (outcome == SHIPS_EXHAUSTED && s.q.every_ship)
        for (uint32_t end : s.ship_ends)
            if (!report_every_front(s, end)) return SHIPS_STOPPED;
    s.finished = true;
    s.final_outcome = outcome;
    return outcome;
}

// The answer not yet in the memo, found and kept (kept out of line: the known answers are asked
// for a dozen times per partial ship, and stay a few instructions).
[[gnu::noinline]] bool find_extension_answer(const ShipSearch& s, uint64_t above, uint64_t centre,
                                             uint64_t next, std::atomic<uint64_t>* word,
                                             unsigned shift) {
    const bool answer = row_has_extension(s.plan, above, centre, next);
    if (word) word->fetch_or(uint64_t(answer ? 3 : 1) << shift, std::memory_order_relaxed);
    return answer;
}

// row_has_extension, remembered where the rows' free bits make a small enough key.
[[gnu::always_inline]] inline bool has_extension(const ShipSearch& s, uint64_t above,
                                                 uint64_t centre, uint64_t next) {
    const int b = s.memo_row_bits;
    if (b == 0) return find_extension_answer(s, above, centre, next, nullptr, 0);
    const uint64_t mask = (uint64_t{1} << b) - 1;
    const uint64_t index =
        (((above >> 2 & mask) << b | (centre >> 2 & mask)) << b) | (next >> 2 & mask);
    std::atomic<uint64_t>& word = s.extension_memo[index >> 5];
    const unsigned shift = unsigned(index & 31) * 2;
    const uint64_t known = word.load(std::memory_order_relaxed) >> shift & 3;
    if (known) return known == 3;
    return find_extension_answer(s, above, centre, next, &word, shift);
}

// The index of (above, centre, next) among the memo's keys.
uint64_t memo_key(const ShipSearch& s, uint64_t above, uint64_t centre, uint64_t next) {
    const int b = s.memo_row_bits;
    const uint64_t mask = (uint64_t{1} << b) - 1;
    return (((above >> 2 & mask) << b | (centre >> 2 & mask)) << b) | (next >> 2 & mask);
}

// Adds a list (its count first) to the pool as the key's, unless another worker added it first;
// `at` gets where the key's list is. False when the pool is full.
bool add_kept_list(ExtensionLists& lists, std::atomic_ref<uint32_t>& start, const uint64_t* list,
                   uint32_t& at) {
    const size_t rows = size_t(list[0]) + 1;
    size_t used = lists.pool_rows.load(std::memory_order_relaxed), begin = 0;
    do {
        // A list never straddles two chunks.
        begin = used;
        if (begin % LIST_CHUNK_ROWS + rows > LIST_CHUNK_ROWS)
            begin = (begin / LIST_CHUNK_ROWS + 1) * LIST_CHUNK_ROWS;
        if (begin + rows > lists.most_rows || begin / LIST_CHUNK_ROWS >= LIST_CHUNKS) return false;
    } while (!lists.pool_rows.compare_exchange_weak(used, begin + rows, std::memory_order_relaxed));
    std::atomic<uint64_t*>& chunk = lists.chunks[begin / LIST_CHUNK_ROWS];
    uint64_t* pool = chunk.load(std::memory_order_acquire);
    if (!pool) {
        std::lock_guard<std::mutex> hold(lists.adding);
        pool = chunk.load(std::memory_order_relaxed);
        if (!pool) {
            pool = new uint64_t[LIST_CHUNK_ROWS];
            chunk.store(pool, std::memory_order_release);
        }
    }
    std::copy(list, list + rows, pool + begin % LIST_CHUNK_ROWS);
    uint32_t first = 0;
    // Another worker's list of the same key may have come first: its room is then the key's, and
    // this one stays unused.
    at = start.compare_exchange_strong(first, uint32_t(begin), std::memory_order_release,
                                       std::memory_order_acquire)
             ? uint32_t(begin)
             : first;
    return true;
}

// The rows of the list that begins at `at` (its count first).
const uint64_t* kept_list(const ExtensionLists& lists, uint32_t at) {
    // The chunk was made before the list's start was published, which the reader acquired.
    return lists.chunks[at / LIST_CHUNK_ROWS].load(std::memory_order_relaxed) +
           at % LIST_CHUNK_ROWS;
}

// for_each_extension, from the kept lists where there are lists: the first time a key is met its
// rows are found and added to the pool (unless the pool is full).
template <typename Emit>
bool for_each_kept_extension(const ShipSearch& s, uint64_t above, uint64_t centre, uint64_t next,
                             Emit&& emit) {
    ExtensionLists& lists = *s.lists;
    if (!lists.starts) return for_each_extension(s.plan, above, centre, next, emit);
    const uint64_t key = memo_key(s, above, centre, next);
    std::atomic_ref<uint32_t> start(lists.starts[key]);
    uint32_t at = start.load(std::memory_order_acquire);
    if (at == 0) {
        uint64_t found[(size_t{1} << (MOST_LIST_KEY_BITS / 3)) + 1];
        size_t count = 0;
        // A key of 3b bits leaves b free bits to a row: at most 2^b rows.
        for_each_extension(s.plan, above, centre, next, [&](uint64_t x) {
            assert(count + 1 < std::size(found));
            found[++count] = x;
            return true;
        });
        found[0] = count;
        if (!add_kept_list(lists, start, found, at)) {
            // The pool is full: these rows are found every time.
            for (size_t i = 1; i <= count; ++i)
                if (!emit(found[i])) return false;
            return true;
        }
    }
    const uint64_t* list = kept_list(lists, at);
    for (uint64_t i = 1; i <= list[0]; ++i)
        if (!emit(list[i])) return false;
    return true;
}

size_t list_start_bytes(int row_bits) {
    return (size_t{1} << (3 * row_bits)) * sizeof(uint32_t);
}

// The tables of rows met: the answers, the starts of the lists (counted whole, though only the
// pages of keys met are touched) and the lists' pool.
size_t table_memory(const ShipSearch& s) {
    size_t bytes = s.extension_memo_words * sizeof(uint64_t);
    if (s.lists->starts)
        bytes += list_start_bytes(s.memo_row_bits) +
                 s.lists->pool_rows.load(std::memory_order_relaxed) * sizeof(uint64_t);
    return bytes;
}

// Keeps the answers and the lists when their keys fit. Under a memory limit the tables take at
// most an eighth of it besides the partial ships; without one the pool stops at 256 MiB.
void set_up_extension_memo(ShipSearch& s) {
    const int b = s.q.symmetry == SHIP_ASYMMETRIC ? s.q.width : (s.q.width + 1) / 2;
    if (3 * b > MOST_MEMO_KEY_BITS) return;
    size_t room = std::min<size_t>(s.q.memory_limit ? size_t(s.q.memory_limit) / 8 : SIZE_MAX,
                                   size_t{1} << 30);
    const size_t words = std::max<size_t>(1, (size_t{1} << (3 * b)) / 32);
    if (words * sizeof(uint64_t) > room) return;
    room -= words * sizeof(uint64_t);
    s.memo_row_bits = b;
    s.extension_memo_words = words;
    s.extension_memo.reset(new std::atomic<uint64_t>[words]());
    if (3 * b > MOST_LIST_KEY_BITS || list_start_bytes(b) >= room) return;
    room -= list_start_bytes(b);
    s.lists->most_rows = std::min<size_t>(room, size_t{256} << 20) / sizeof(uint64_t);
    const size_t bytes = list_start_bytes(b);
    s.lists->starts.reset(static_cast<uint32_t*>(std::calloc(bytes, 1)));
}

// With workers: the starts of the kept lists are read all over before they are written, and on
// small pages each first write then replaces a shared zero page, which flushes the TLB of every
// worker's CPU (a sixteenth of the samples on 8 threads). Asked for large pages, the kernel makes
// those flushes 512 times rarer. One thread has no flushes to save, and a small search would
// pay for zeroing whole large pages it touches once (c/3 15 wide: 0.04 -> 0.17 s).
void advise_large_start_pages(const ShipSearch& s) {
    if (!s.lists->starts) return;
    constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(s.lists->starts.get());
    const uintptr_t from = (begin + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t to = (begin + list_start_bytes(s.memo_row_bits)) & ~(LARGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), size_t(to - from), MADV_HUGEPAGE);
}

// Calls visit(x) for every row x that may follow `state` (2p rows, oldest first) as the row of
// `key`: the rows its constraint allows that have the lookahead's rows after them, and the empty
// row that ends a ship (visit(0) with ends_ship set). visit returns false to stop, and so does
// this. `seconds` is scratch room for the rows two ahead.
template <typename Visit>
bool for_each_child(const ShipSearch& s, const uint64_t* state, long long key,
                    std::vector<uint64_t>& seconds, Visit&& visit) {
    const int n = s.state_rows, p = s.q.period, k = s.q.shift;
    const bool glide = s.q.glide;
    auto phase_of = [&](long long at) { return int(at * s.key_inverse % p); };
    auto mirrored_if = [&](bool mirror, uint64_t row) {
        return mirror ? mirrored_row(s.q.width, row) : row;
    };
    // A constraint at a key of the last phase has phase p as its next-phase row: a
    // glide-reflective ship reads that row mirrored.
    auto next_of = [&](long long at, uint64_t row) {
        return mirrored_if(glide && phase_of(at) == p - 1, row);
    };
    const bool rest_empty = std::all_of(state + 1, state + n, [](uint64_t r) { return r == 0; });
    // The row the new row's constraint makes: k keys after the row above it, or from the back k
    // keys before.
    const int made = s.from_back ? p - k : p + k;
    // Two rows ahead: the row k keys after the new one (its constraint is over rows placed, and
    // for 2k = p over the new row) needs a row after it whose constraint has the new row as its
    // centre. Those rows, when they do not depend on the new row, are the same for every child.
    seconds.clear();
    if (s.from_back) {
        // From the back the row k keys after the new one is made over rows placed (its made row
        // is p keys before the new one), and it is the centre of the constraint that makes the
        // new row: those rows are the same for every child.
        for_each_kept_extension(s, state[k], state[p + k], state[p], [&](uint64_t z) {
            seconds.push_back(z);
            return true;
        });
        if (seconds.empty() && !rest_empty) return true;
    } else if (2 * k < p) {
        for_each_kept_extension(s, state[k], state[p + k], next_of(key + k, state[2 * k + p]),
                                [&](uint64_t z) {
                                    seconds.push_back(next_of(key + p, z));
                                    return true;
                                });
        // No child has a future; the node may still end a ship (all ahead of it empty).
        if (seconds.empty() && !rest_empty) return true;
    }
    auto has_second = [&](uint64_t x) {
        if (s.from_back) {
            for (uint64_t z : seconds)
                if (has_extension(s, state[p + k], z, x)) return true;
            return false;
        }
        if (2 * k < p) {
            for (uint64_t z : seconds)
                if (has_extension(s, state[p], x, z)) return true;
            return false;
        }
        bool any = false;
        for_each_kept_extension(s, state[k], state[p + k], next_of(key + k, x), [&](uint64_t z) {
            any = has_extension(s, state[p], x, next_of(key + p, z));
            return !any;
        });
        return any;
    };
    // Rows of generation 0 the front gives are the only ones allowed there.
    const bool front_row = phase_of(key) == 0 && key / p < (long long)s.given_rows.size();
    const uint64_t given = front_row ? s.given_rows[size_t(key / p)] : 0;
    return for_each_kept_extension(
        s, state[0], state[p], next_of(key, state[made]), [&](uint64_t x) {
            if (front_row && x != given) return true;
            if (x == 0 && rest_empty) return visit(x, true);
            if (s.from_back) {
                // The new row is the centre of the constraint p keys on, which makes the row k
                // keys before this one: that constraint needs a new row of its own; and the
                // constraint p + k keys on makes the new row from a row k keys on.
                if (!has_extension(s, state[p], x, state[n - k])) return true;
                if (!has_second(x)) return true;
                return visit(x, false);
            }
            // The new row is the next-phase row of the constraint p - k keys on: that
            // constraint needs a new row of its own.
            if (!has_extension(s, state[p - k], state[n - k], next_of(key + p - k, x))) return true;
            if (!has_second(x)) return true;
            return visit(x, false);
        });
}

// Fetches ahead what a node's children are found through, for a node a few on: the starts of the
// two kept lists its state selects (its own constraint's, and the rows' two ahead when they do
// not depend on the new row) and the answers of the lookahead over its own rows; once the starts
// are at hand (`lists`), the lists themselves. Their keys spread over tables of megabytes, so
// each node would otherwise wait for memory several times.
void prefetch_child_tables(const ShipSearch& s, const uint64_t* state, long long key, bool lists,
                           bool siblings) {
    const ExtensionLists& table = *s.lists;
    if (!table.starts) return;
    const int n = s.state_rows, p = s.q.period, k = s.q.shift;
    auto next_of = [&](long long at, uint64_t row) {
        return s.q.glide && int(at * s.key_inverse % p) == p - 1 ? mirrored_row(s.q.width, row)
                                                                 : row;
    };
    const int made = s.from_back ? p - k : p + k;
    uint64_t keys[4];
    int count = 0;
    keys[count++] = memo_key(s, state[0], state[p], next_of(key, state[made]));
    if (s.from_back)
        keys[count++] = memo_key(s, state[k], state[p + k], state[p]);
    else if (2 * k < p)
        keys[count++] = memo_key(s, state[k], state[p + k], next_of(key + k, state[2 * k + p]));
    // The two lists the node's children share for the test of their own children.
    if (siblings) {
        keys[count++] = memo_key(s, state[1], state[p + 1], state[p + k + 1]);
        keys[count++] = memo_key(s, state[k + 1], state[p + k + 1], state[2 * k + p + 1]);
    }
    for (int i = 0; i < count; ++i) {
        if (!lists) {
            __builtin_prefetch(&table.starts[keys[i]]);
            continue;
        }
        const uint32_t at =
            std::atomic_ref<uint32_t>(table.starts[keys[i]]).load(std::memory_order_acquire);
        if (at) __builtin_prefetch(kept_list(table, at));
    }
    if (!lists && !s.from_back) {
        const uint64_t index = memo_key(s, state[p - k], state[n - k], 0);
        __builtin_prefetch(&s.extension_memo[index >> 5]);
    }
}

// True when the partial ship of `state` (its next row of key `key`) has a child or ends a ship.
// (Asked only by the expensive checks of child_has_future.)
[[maybe_unused]] bool has_child(const ShipSearch& s, const uint64_t* state, long long key,
                                std::vector<uint64_t>& seconds) {
    bool any = false;
    for_each_child(s, state, key, seconds, [&](uint64_t, bool) {
        any = true;
        return false;
    });
    return any;
}

// Partial ships whose states differ only in their last row share most of what for_each_child
// looks up. When 2k + 1 < p (forward, without a glide, past any given front), the rows their
// constraint allows (`firsts`), the rows two ahead (`seconds`) and which of the firsts have a
// row two ahead do not depend on that row: they are found once for all of them (the children of
// one node, tested for children of their own; the nodes of a level that are siblings, nearly
// half of them in a proof), and each asks only its lookahead over its own last row.
bool shares_family_rows(const ShipSearch& s, long long key) {
    const int p = s.q.period, k = s.q.shift;
    const bool front_row = phase_of_key(s, key) == 0 && key / p < (long long)s.given_rows.size();
    return 2 * k + 1 < p && !s.q.glide && !s.from_back && !front_row;
}

// for_each_child where shares_family_rows holds, the rows shared kept in `family`: the same
// children in the same order. `same` says the state's first 2p - 1 rows are the family's.
template <typename Visit>
bool for_each_family_child(const ShipSearch& s, const uint64_t* state, FamilyRows& family,
                           bool same, Visit&& visit) {
    const int n = s.state_rows, p = s.q.period, k = s.q.shift;
    assert(!same || std::equal(state, state + n - 1, family.prefix.begin()));
    if (!same) {
#ifndef NDEBUG
        family.prefix.assign(state, state + n - 1);
#endif
        family.firsts.clear();
        family.seconds.clear();
        for_each_kept_extension(s, state[k], state[p + k], state[2 * k + p], [&](uint64_t z) {
            family.seconds.push_back(z);
            return true;
        });
        for_each_kept_extension(s, state[0], state[p], state[p + k], [&](uint64_t x) {
            family.firsts.push_back(x);
            return true;
        });
        family.second_ok.assign(family.firsts.size(), -1);
        family.rest_empty =
            std::all_of(state + 1, state + n - 1, [](uint64_t r) { return r == 0; });
    }
    const bool rest_empty = family.rest_empty && state[n - 1] == 0;
    if (family.seconds.empty() && !rest_empty) return true;
    for (size_t i = 0; i < family.firsts.size(); ++i) {
        const uint64_t x = family.firsts[i];
        if (x == 0 && rest_empty) {
            if (!visit(x, true)) return false;
            continue;
        }
        int8_t& ok = family.second_ok[i];
        if (ok == 0 || !has_extension(s, state[p - k], state[n - k], x)) continue;
        if (ok < 0) {
            ok = 0;
            for (uint64_t z : family.seconds)
                if (has_extension(s, state[p], x, z)) {
                    ok = 1;
                    break;
                }
        }
        if (ok && !visit(x, false)) return false;
    }
    return true;
}

// has_child for a child whose siblings share the rows it needs (shares_family_rows at its key);
// `scratch` is room for has_child, which checks the answer in builds with the expensive checks
// (it redoes the whole look-ahead: in a plain debug build a wide question would crawl).
bool child_has_future(const ShipSearch& s, const uint64_t* child,
                      [[maybe_unused]] long long child_key, FamilyRows& siblings,
                      [[maybe_unused]] std::vector<uint64_t>& scratch) {
    bool live = false;
    for_each_family_child(s, child, siblings, siblings.valid, [&](uint64_t, bool) {
        live = true;
        return false;
    });
    siblings.valid = true;
    QRV_EXPENSIVE_ASSERT(live == has_child(s, child, child_key, scratch));
    return live;
}

// A node whose extension by an empty row ends a ship: the ship is told (once per node). False once
// the observer has had enough.
bool take_ship_end(ShipSearch& s, uint32_t node) {
    if (node == s.root) return true; // the empty front again
    if (s.q.every_ship) s.ship_ends.push_back(node);
    return report_sequence(s, primary_sequence(s, node)) &&
           (s.q.every_ship || s.progress.ships == 0);
}

// Finds the children of the nodes [first, last) until there are most_children of them (a node's
// children are all found or none); the nodes done are [first, first + batch.covered).
void find_children(const ShipSearch& s, uint32_t first, uint32_t last, long long most_children,
                   ChildBatch& batch) {
    const int n = s.state_rows;
    const int phase = phase_of_key(s, s.depth);
    batch.rows.clear();
    batch.tags.clear();
    batch.owners.clear();
    batch.ends_at.clear();
    batch.ends_ship.clear();
    batch.by_worker.resize(size_t(s.threads));
    for (std::vector<uint32_t>& mine : batch.by_worker) mine.clear();
    batch.candidate.resize(size_t(n));
    // A child with no child of its own (nearly half of them in a proof) would be stored, hashed
    // and queued only for the next level to find nothing: it is dropped here. It has no future,
    // so no ship is lost. Children past the length limit are not kept anyway. The test pays
    // only where the node's children share most of it (2c/5 15 wide, asking each child whole:
    // 25 % slower).
    const bool siblings_share = shares_family_rows(s, s.depth + 1);
    const bool test_children = siblings_share && s.depth + 1 <= s.max_depth;
    const bool family_shares = shares_family_rows(s, s.depth);
    batch.family.valid = false;
    // Nodes ahead whose tables are fetched while this one is extended: the starts of their lists
    // twice as far on as the lists.
    constexpr uint32_t TABLES_AHEAD = 4;
    for (uint32_t node = first; node < last; ++node) {
        uint8_t ends = 0;
        const uint64_t* state = &s.level_states[size_t(node - s.level_begin) * n];
        if (node + 2 * TABLES_AHEAD < last)
            prefetch_child_tables(s, state + size_t(2 * TABLES_AHEAD) * n, s.depth, false,
                                  siblings_share);
        if (node + TABLES_AHEAD < last)
            prefetch_child_tables(s, state + size_t(TABLES_AHEAD) * n, s.depth, true,
                                  siblings_share);
        std::copy(state + 1, state + n, batch.candidate.begin());
        batch.siblings.valid = false; // the node's children: a family of their own
        auto take_child = [&](uint64_t x, bool ends_ship) {
            if (ends_ship) {
                ends = 1;
            } else {
                batch.candidate[size_t(n - 1)] = x;
                if (test_children && !child_has_future(s, batch.candidate.data(), s.depth + 1,
                                                       batch.siblings, batch.grand_seconds))
                    return true;
                batch.rows.push_back(x);
                batch.owners.push_back(node - first);
                const uint32_t tag = state_tag(s, batch.candidate.data(), phase);
                // Each child is looked up by the worker of its shard.
                const int shard = int(tag >> (32 - SLOT_SHARD_BITS));
                batch.by_worker[size_t(shard % s.threads)].push_back(uint32_t(batch.tags.size()));
                batch.tags.push_back(tag);
            }
            return true;
        };
        // Siblings are next to each other among the level's nodes.
        if (family_shares) {
            const bool same = batch.family.valid && batch.family.parent == s.parents[node];
            batch.family.valid = true;
            batch.family.parent = s.parents[node];
            for_each_family_child(s, state, batch.family, same, take_child);
        } else {
            for_each_child(s, state, s.depth, batch.seconds, take_child);
        }
        batch.ends_at.push_back(uint32_t(batch.rows.size()));
        batch.ends_ship.push_back(ends);
        if ((long long)batch.rows.size() >= most_children) break;
    }
    batch.covered = uint32_t(batch.ends_at.size());
}

size_t slot_bytes(const ShipSearch& s) {
    size_t bytes = 0;
    for (const SlotShard& shard : s.shards) bytes += shard.slots.capacity() * sizeof(Slot);
    return bytes;
}

// The bytes of the partial ships and their states, which the memory limit bounds (the tables of
// rows are bounded apart, see set_up_extension_memo).
size_t memory_in_use(const ShipSearch& s) {
    // An entry of the multimap of other parents: two ids, a hash, a link and a bucket pointer.
    constexpr size_t OTHER_PARENT_BYTES = 40;
    return s.rows.bytes() + s.parents.capacity() * sizeof(uint32_t) + s.phases.capacity() +
           slot_bytes(s) +
           (s.level_states.capacity() + s.next_states.capacity()) * sizeof(uint64_t) +
           s.other_parents.size() * OTHER_PARENT_BYTES + s.ship_ends.capacity() * sizeof(uint32_t);
}

// Room for a depth-first walk: the states along it and the rows two ahead of each.
struct WalkRoom {
    std::vector<uint64_t> states;
    std::vector<std::vector<uint64_t>> seconds;
};

// True when the partial ship whose state is `state` (its next row of key `key`) can be extended
// `rows` rows on, or ends a ship before that (or reaches the length limit).
bool reaches(const ShipSearch& s, WalkRoom& room, const uint64_t* state, long long key, int rows,
             int level) {
    if (rows == 0 || key >= s.max_depth) return true;
    const int n = s.state_rows;
    uint64_t* next = &room.states[size_t(level + 1) * n];
    bool found = false;
    for_each_child(s, state, key, room.seconds[size_t(level)], [&](uint64_t x, bool ends_ship) {
        if (!ends_ship) {
            std::copy(state + 1, state + n, next);
            next[n - 1] = x;
        }
        found = ends_ship || reaches(s, room, next, key + 1, rows - 1, level + 1);
        return !found;
    });
    return found;
}

// The last 2p rows of a node, oldest first.
void node_state(const ShipSearch& s, uint32_t node, uint64_t* state) {
    for (int i = s.state_rows - 1; i >= 0; --i, node = s.parents[node]) state[i] = s.rows[node];
}

// The set of states met, from every node from the root on.
void rebuild_state_set(ShipSearch& s) {
    for (SlotShard& shard : s.shards) shard = SlotShard{};
    std::vector<uint64_t> state(size_t(s.state_rows), 0);
    std::vector<int> depth(s.rows.size(), 0);
    for (uint32_t v = s.root; v < s.rows.size(); ++v) {
        if (v > s.root) depth[v] = depth[s.parents[v]] + 1;
        if (v > s.root && !merges_states(s, depth[v])) continue;
        node_state(s, v, state.data());
        const int phase = s.q.glide ? s.phases[v] : 0;
        find_or_insert(s, state.data(), state_tag(s, state.data(), phase), phase, v);
    }
}

// Keeps the queued nodes marked in `alive`, the fronts they need (and the ways into them, and
// the ends of ships met, for every ship), renumbered in their order; rebuilds the set of states.
void compact(ShipSearch& s, const std::vector<uint8_t>& alive) {
    const int n = s.state_rows;
    const size_t count = s.rows.size();
    std::vector<uint8_t> keep(count, 0);
    std::vector<uint32_t> pending;
    for (uint32_t v = 0; v <= s.root; ++v) keep[v] = 1;
    for (size_t v = s.cursor; v < count; ++v)
        if (alive[v - s.cursor]) pending.push_back(uint32_t(v));
    pending.insert(pending.end(), s.ship_ends.begin(), s.ship_ends.end());
    while (!pending.empty()) {
        uint32_t v = pending.back();
        pending.pop_back();
        while (!keep[v]) {
            keep[v] = 1;
            auto [from, to] = s.other_parents.equal_range(v);
            for (auto it = from; it != to; ++it) pending.push_back(it->second);
            v = s.parents[v];
        }
    }
    std::vector<uint32_t> renumbered(count, NO_NODE);
    NodeRows rows;
    rows.whole = s.rows.whole;
    std::vector<uint32_t> parents;
    std::vector<uint8_t> phases;
    std::vector<uint64_t> level_states, next_states;
    uint32_t kept = 0, new_cursor = 0, new_level_end = 0;
    for (size_t v = 0; v < count; ++v) {
        if (v == s.cursor) new_cursor = kept;
        if (v == s.level_end) new_level_end = kept;
        if (!keep[v]) continue;
        renumbered[v] = kept++;
        rows.push_back(s.rows[v]);
        parents.push_back(v == 0 ? 0 : renumbered[s.parents[v]]);
        if (s.q.glide) phases.push_back(s.phases[v]);
        if (v >= s.level_end)
            next_states.insert(next_states.end(), &s.next_states[(v - s.level_end) * n],
                               &s.next_states[(v - s.level_end + 1) * n]);
        else if (v >= s.cursor)
            level_states.insert(level_states.end(), &s.level_states[(v - s.level_begin) * n],
                                &s.level_states[(v - s.level_begin + 1) * n]);
    }
    if (s.cursor == count) new_cursor = kept;
    if (s.level_end == count) new_level_end = kept;
    std::unordered_multimap<uint32_t, uint32_t> other_parents;
    for (auto [node, from] : s.other_parents)
        if (keep[node]) other_parents.emplace(renumbered[node], renumbered[from]);
    for (uint32_t& end : s.ship_ends) end = renumbered[end];

    std::swap(s.rows, rows);
    s.parents.swap(parents);
    s.phases.swap(phases);
    s.level_states.swap(level_states);
    s.next_states.swap(next_states);
    s.other_parents.swap(other_parents);
    s.level_begin = s.cursor = new_cursor;
    s.level_end = new_level_end;
    // Every state kept goes back into the set: those of the fronts too, whose futures are
    // searched already.
    rebuild_state_set(s);
}

// Drops queued partial ships that have no future a number of rows on, more rows each round,
// until the search fits its memory again (then with room to grow); false when it does not.
bool deepen(ShipSearch& s) {
    ++s.progress.deepenings;
    const int n = s.state_rows;
    const size_t target = size_t(s.q.memory_limit) / 2;
    if (s.deepen_rows == 0) s.deepen_rows = 2 * s.q.period;
    constexpr int MOST_ROWS = 4096;
    while (s.deepen_rows <= MOST_ROWS) {
        const size_t count = s.rows.size();
        std::vector<uint8_t> alive(count - s.cursor, 0);
        // Each queued node is walked on its own: the workers share them out, every
        // `threads`-th node each.
        auto walk_share = [&](int worker) {
            WalkRoom room;
            room.states.assign(size_t(s.deepen_rows + 2) * n, 0);
            room.seconds.resize(size_t(s.deepen_rows + 1));
            for (size_t v = s.cursor + size_t(worker); v < count; v += size_t(s.threads)) {
                const bool next_level = v >= s.level_end;
                const uint64_t* state = next_level ? &s.next_states[(v - s.level_end) * n]
                                                   : &s.level_states[(v - s.level_begin) * n];
                alive[v - s.cursor] =
                    reaches(s, room, state, s.depth + (next_level ? 1 : 0), s.deepen_rows, 0);
            }
        };
        run_on_workers(*s.pool, walk_share);
        compact(s, alive);
        if (memory_in_use(s) <= target) return true;
        s.deepen_rows *= 2;
    }
    return memory_in_use(s) <= size_t(s.q.memory_limit);
}

} // namespace

void keep_ship_piece(ShipSearch& s, int piece, int pieces) {
    std::vector<uint8_t> alive(s.rows.size() - s.cursor, 0);
    for (size_t i = size_t(piece); i < alive.size(); i += size_t(pieces)) alive[i] = 1;
    compact(s, alive);
}

void rebuild_ship_index(ShipSearch& s) {
    const int n = s.state_rows;
    s.level_states.assign(size_t(s.level_end - s.level_begin) * n, 0);
    for (uint32_t v = s.level_begin; v < s.level_end; ++v)
        node_state(s, v, &s.level_states[size_t(v - s.level_begin) * n]);
    s.next_states.assign((s.rows.size() - s.level_end) * n, 0);
    for (uint32_t v = s.level_end; v < s.rows.size(); ++v)
        node_state(s, v, &s.next_states[size_t(v - s.level_end) * n]);
    rebuild_state_set(s);
}

ShipSearch* create_ship_search(const ShipQuestion& q, ShipObserver observer) {
    assert(ship_question_refusal(q).empty());
    auto* s = new ShipSearch;
    s->q = q;
    s->observer = observer;
    s->from_back = !q.back.empty();
    s->given_rows = s->from_back ? std::vector<uint64_t>(q.back.rbegin(), q.back.rend()) : q.front;
    if (s->from_back) {
        ShipQuestion flipped = q;
        for (int i = 0; i < 512; ++i) flipped.rule[size_t(i)] = q.rule[size_t(flipped_block(i))];
        build_row_plan(flipped, s->plan);
    } else {
        build_row_plan(q, s->plan);
    }
    set_up_extension_memo(*s);
    int p = q.period, k = q.shift;
    s->state_rows = 2 * p;
    // The phase of key m: m = k*t (mod p), or from the back m = -k*t.
    const int key_step = s->from_back ? p - k : k;
    for (int v = 1; v < p; ++v)
        if (key_step * v % p == 1) s->key_inverse = v;
    if (p == 1) s->key_inverse = 0;
    // A ship whose phases have at most L rows spans at most p(L - 1 + p) + k(p - 1) keys, and
    // its end needs 2p empty rows after it.
    s->max_depth = q.max_length ? p * (q.max_length + p) + k * p + 2 * p : INT32_MAX;
    s->rows.whole = q.width > 32;
    for (int i = 0; i < s->state_rows; ++i) {
        s->rows.push_back(0);
        s->parents.push_back(i == 0 ? 0 : uint32_t(i - 1));
    }
    s->root = uint32_t(s->state_rows - 1);
    s->scratch_state.assign(s->state_rows, 0);
    if (q.glide)
        for (int key = -s->state_rows; key < 0; ++key)
            s->phases.push_back(uint8_t(phase_of_key(*s, key)));
    const int root_phase = q.glide ? s->phases[s->root] : 0;
    find_or_insert(*s, s->scratch_state.data(), state_tag(*s, s->scratch_state.data(), root_phase),
                   root_phase, s->root);
    s->level_begin = s->root;
    s->level_end = s->root + 1;
    s->cursor = s->root;
    s->level_states.assign(s->state_rows, 0);
    return s;
}

void destroy_ship_search(ShipSearch* search) {
    if (search) stop_workers(*search->pool);
    delete search;
}

// After a node: the memory, and a deepening when it is over the bound. False when the search
// cannot be brought within it; `deepened` says whether the nodes were renumbered.
bool keep_within_memory(ShipSearch& s, bool& deepened) {
    // Node ids stay below the flag of pending children (a run adds fewer than 2^24 at once).
    if (s.rows.size() + (size_t{1} << 24) > MOST_NODES) return false;
    const size_t memory = memory_in_use(s);
    s.progress.peak_memory = std::max(s.progress.peak_memory, (long long)memory);
    deepened = s.q.memory_limit && memory > size_t(s.q.memory_limit);
    return !deepened || deepen(s);
}

// Children ahead whose slots are fetched while one is looked up.
constexpr uint32_t PREFETCH_AHEAD = 8;

// The children the workers found for the run of nodes from `first` (`per` nodes a batch) taken
// into the search as one thread takes them, node by node, in order: the workers look each child
// up in their own shards of the set of states (children in their order, so that the first of
// equal children is the one kept), the new children become nodes in order, and the pending slots
// get their nodes. A ship end the observer stops at is the run's last node.
ShipOutcome take_run(ShipSearch& s, uint32_t first, uint32_t run, uint32_t per) {
    const int n = s.state_rows, threads = s.threads;
    const int phase = phase_of_key(s, s.depth);
    s.batch_offsets.assign(size_t(threads) + 1, 0);
    for (int w = 0; w < threads; ++w)
        s.batch_offsets[size_t(w) + 1] =
            s.batch_offsets[size_t(w)] + uint32_t(s.batches[size_t(w)].rows.size());
    const uint32_t children = s.batch_offsets[size_t(threads)];
    s.decisions.assign(children, NO_NODE);
    s.taken_as.assign(children, NO_NODE);
    // The ends of ships first, in order: the observer may stop the run at one.
    uint32_t last = run;
    for (uint32_t i = 0; i < run; ++i) {
        const ChildBatch& batch = s.batches[i / per];
        if (!batch.ends_ship[i % per]) continue;
        if (!take_ship_end(s, first + i)) {
            last = i + 1;
            break;
        }
    }
    const bool too_long = s.depth + 1 > s.max_depth;
    const bool merging = merges_states(s, s.depth + 1);
    if (too_long && children > 0) s.progress.length_limited = true;
    // The batch of a child and its place there.
    auto batch_of = [&](uint32_t child) {
        return size_t(std::upper_bound(s.batch_offsets.begin(), s.batch_offsets.end(), child) -
                      s.batch_offsets.begin()) -
               1;
    };
    // The state a child makes (its node's last 2p - 1 rows and its row); returns the node.
    auto child_state = [&](size_t w, uint32_t at, uint64_t* out) {
        const ChildBatch& batch = s.batches[w];
        const uint32_t node = first + uint32_t(w) * per + batch.owners[at];
        const uint64_t* state = &s.level_states[size_t(node - s.level_begin) * n];
        std::copy(state + 1, state + n, out);
        out[n - 1] = batch.rows[at];
        return node;
    };
    const uint32_t kept_children = last == run
                                       ? children
                                       : s.batch_offsets[(last - 1) / per] +
                                             s.batches[(last - 1) / per].ends_at[(last - 1) % per];
    // One worker meets the children in the order they become nodes, so each new one's node is
    // known at once and its slot needs no second visit.
    const bool direct = threads == 1;
    const uint32_t first_new = uint32_t(s.rows.size());
    s.new_children.clear();
    if (!too_long && merging) {
        // Each worker looks up the children of its shards, all of them in their order.
        auto look_up = [&](int worker) {
            // The worker's batch lends its room for the two states compared.
            std::vector<uint64_t>& state = s.batches[size_t(worker)].candidate;
            std::vector<uint64_t>& other = s.batches[size_t(worker)].other;
            state.resize(size_t(n));
            other.resize(size_t(n));
            for (size_t w = 0; w < size_t(threads); ++w) {
                const ChildBatch& batch = s.batches[w];
                const std::vector<uint32_t>& mine = batch.by_worker[size_t(worker)];
                for (size_t k = 0; k < mine.size(); ++k) {
                    const uint32_t at = mine[k];
                    const uint32_t child = s.batch_offsets[w] + at;
                    if (child >= kept_children) break;
                    const uint32_t tag = batch.tags[at];
                    SlotShard& shard = s.shards[tag >> (32 - SLOT_SHARD_BITS)];
                    if (shard_is_full(shard)) grow_shard(shard);
                    // The slot of a child a few on, fetched while this one is looked up.
                    if (k + PREFETCH_AHEAD < mine.size()) {
                        const uint32_t ahead = batch.tags[mine[k + PREFETCH_AHEAD]];
                        const SlotShard& later = s.shards[ahead >> (32 - SLOT_SHARD_BITS)];
                        // A shard not grown yet has no slot to fetch.
                        if (!later.slots.empty())
                            __builtin_prefetch(&later.slots[slot_of(later, ahead)]);
                    }
                    // The child's state is only needed where a tag matches: nearly never
                    // in a proof, where almost every state is new.
                    bool have_state = false;
                    bool found = false;
                    const size_t i = probe(
                        shard, tag,
                        [&](uint32_t holder) {
                            if (!have_state) child_state(w, at, state.data());
                            have_state = true;
                            if (direct && holder >= first_new) {
                                const uint32_t earlier = s.new_children[holder - first_new];
                                const size_t pw = batch_of(earlier);
                                child_state(pw, earlier - s.batch_offsets[pw], other.data());
                                return std::equal(state.begin(), state.end(), other.begin());
                            }
                            if (!(holder & PENDING_CHILD))
                                return node_has_state(s, holder, state.data(), phase);
                            const uint32_t pending = holder & ~PENDING_CHILD;
                            const size_t pw = batch_of(pending);
                            child_state(pw, pending - s.batch_offsets[pw], other.data());
                            return std::equal(state.begin(), state.end(), other.begin());
                        },
                        found);
                    if (found) {
                        s.decisions[child] = shard.slots[i].node;
                    } else if (direct) {
                        shard.slots[i] = Slot{tag, first_new + uint32_t(s.new_children.size())};
                        s.new_children.push_back(child);
                        ++shard.count;
                    } else {
                        shard.slots[i] = Slot{tag, PENDING_CHILD | child};
                        ++shard.count;
                    }
                }
            }
        };
        run_on_workers(*s.pool, look_up);
    }
    // The new children become nodes in their order; the others are ways into nodes. The nodes'
    // vectors grow once for the run, and each batch's new children are numbered after those of
    // the batches before it. (Written by the workers at once this took one more round of
    // waking them per run, which on a loaded machine cost more than it saved: c/4 17 wide on 2
    // and 4 threads 10 % slower.)
    if (!too_long) {
        s.new_before.assign(size_t(threads) + 1, 0);
        auto batch_end = [&](int w) {
            return std::min(s.batch_offsets[size_t(w) + 1], kept_children);
        };
        // The new children's numbers first (a byte read per child): the rows, parents and states
        // of the new nodes can then be written by the workers while they settle their slots.
        for (int w = 0; w < threads; ++w) {
            uint32_t count = 0;
            for (uint32_t child = s.batch_offsets[size_t(w)]; child < batch_end(w); ++child)
                if (s.decisions[child] == NO_NODE)
                    s.taken_as[child] = first_new + s.new_before[size_t(w)] + count++;
            s.new_before[size_t(w) + 1] = s.new_before[size_t(w)] + count;
        }
        const uint32_t added = s.new_before[size_t(threads)];
        assert(s.next_states.size() == size_t(first_new - s.level_end) * n);
        s.rows.resize(size_t(first_new) + added);
        s.parents.resize(size_t(first_new) + added);
        if (s.q.glide) s.phases.resize(size_t(first_new) + added, uint8_t(phase));
        s.next_states.resize(s.next_states.size() + size_t(added) * n);
        auto take_new = [&](int w) {
            const ChildBatch& batch = s.batches[size_t(w)];
            const uint32_t from = s.batch_offsets[size_t(w)];
            uint32_t id = first_new + s.new_before[size_t(w)];
            for (uint32_t child = from; child < batch_end(w); ++child) {
                if (s.decisions[child] != NO_NODE) continue;
                const uint32_t at = child - from;
                const uint32_t node = first + uint32_t(w) * per + batch.owners[at];
                assert(!direct || !merging || s.new_children[id - first_new] == child);
                assert(s.taken_as[child] == id);
                s.rows.set(id, batch.rows[at]);
                s.parents[id] = node;
                // The child's state: its node's last 2p - 1 rows and its row.
                uint64_t* out = &s.next_states[size_t(id - s.level_end) * n];
                const uint64_t* state = &s.level_states[size_t(node - s.level_begin) * n];
                std::copy(state + 1, state + n, out);
                out[n - 1] = batch.rows[at];
                ++id;
            }
        };
        // With workers and a set of states, each writes its batch's nodes in the settling round.
        if (direct || !merging)
            for (int w = 0; w < threads; ++w) take_new(w);
        s.kept += added;
        if (s.q.every_ship)
            for (uint32_t child = 0; child < kept_children; ++child) {
                const uint32_t decision = s.decisions[child];
                if (decision == NO_NODE) continue;
                const size_t w = batch_of(child);
                const uint32_t node =
                    first + uint32_t(w) * per + s.batches[w].owners[child - s.batch_offsets[w]];
                s.other_parents.emplace(
                    decision & PENDING_CHILD ? s.taken_as[decision & ~PENDING_CHILD] : decision,
                    node);
            }
        // The pending slots get their nodes, each worker in its own shards.
        if (merging && !direct) {
            auto settle = [&](int worker) {
                take_new(worker);
                for (size_t w = 0; w < size_t(threads); ++w)
                    for (const uint32_t at : s.batches[w].by_worker[size_t(worker)]) {
                        const uint32_t child = s.batch_offsets[w] + at;
                        if (child >= kept_children) break;
                        if (s.decisions[child] != NO_NODE) continue;
                        const uint32_t tag = s.batches[w].tags[at];
                        SlotShard& shard = s.shards[tag >> (32 - SLOT_SHARD_BITS)];
                        bool found = false;
                        const size_t i = probe(
                            shard, tag,
                            [&](uint32_t holder) { return holder == (PENDING_CHILD | child); },
                            found);
                        assert(found);
                        if (found) shard.slots[i].node = s.taken_as[child];
                    }
            };
            run_on_workers(*s.pool, settle);
        }
    }
    s.cursor = first + last;
    s.progress.extended += last;
    return last < run ? SHIPS_STOPPED : SHIPS_RUNNING;
}

// Nodes of the level the workers extend in one go, per worker, and the children a worker finds
// at most in one go.
constexpr uint32_t NODES_PER_WORKER = 8192;
constexpr long long MOST_RUN_CHILDREN = 1 << 16;

ShipOutcome run_ship_search(ShipSearch& s, long long budget) {
    if (s.finished) return s.final_outcome;
    // The budget counts partial ships extended and new ones kept, so that a step ends soon
    // even where each partial ship has thousands of extensions.
    const long long kept_before = s.kept;
    long long done = 0;
    while (done + (s.kept - kept_before) < budget) {
        if (s.cursor == s.level_end) {
            if (s.rows.size() == s.level_end) return finish(s, SHIPS_EXHAUSTED);
            s.level_begin = s.level_end;
            s.level_end = uint32_t(s.rows.size());
            s.cursor = s.level_begin;
            s.level_states.swap(s.next_states);
            s.next_states.clear();
            ++s.depth;
        }
        bool deepened = false;
        // The workers find the children of a run of nodes, each its own part; the nodes then
        // take them in their order, as one thread would, so that the search is the same.
        const uint32_t run = uint32_t(std::min<long long>({(long long)(s.level_end - s.cursor),
                                                           (long long)s.threads * NODES_PER_WORKER,
                                                           std::max(1LL, budget - done)}));
        const uint32_t first = s.cursor, per = (run + s.threads - 1) / uint32_t(s.threads);
        // Where nodes have thousands of children, a worker stops after MOST_RUN_CHILDREN, so that
        // a step still ends soon (the later workers' children are then found again).
        const long long most_children = MOST_RUN_CHILDREN;
        s.batches.resize(size_t(s.threads));
        auto find_share = [&](int w) {
            const uint32_t from = std::min(first + per * uint32_t(w), first + run);
            const uint32_t to = std::min(from + per, first + run);
            find_children(s, from, to, most_children, s.batches[size_t(w)]);
        };
        run_on_workers(*s.pool, find_share);
        // The run ends at the first worker that stopped short; the later ones' children are
        // found again in the next run.
        uint32_t taken_run = 0;
        for (int w = 0; w < s.threads; ++w) {
            ChildBatch& batch = s.batches[size_t(w)];
            if (taken_run < per * uint32_t(w)) {
                batch.rows.clear();
                batch.tags.clear();
                batch.owners.clear();
                for (std::vector<uint32_t>& mine : batch.by_worker) mine.clear();
                continue;
            }
            taken_run += batch.covered;
        }
        const ShipOutcome taken = take_run(s, first, std::min(run, taken_run), per);
        done += s.cursor - first;
        if (taken == SHIPS_STOPPED) return SHIPS_STOPPED;
        if (!keep_within_memory(s, deepened)) return finish(s, SHIPS_OUT_OF_MEMORY);
    }
    return SHIPS_RUNNING;
}

void set_ship_threads(ShipSearch& search, int threads) {
    search.threads = std::max(1, threads);
    if (search.threads > 1) advise_large_start_pages(search);
    start_workers(*search.pool, search.threads);
}

ShipProgress ship_progress(const ShipSearch& s) {
    ShipProgress progress = s.progress;
    progress.depth = s.depth;
    progress.queued =
        (long long)(s.level_end - s.cursor) + (long long)(s.rows.size() - s.level_end);
    progress.nodes = (long long)s.rows.size();
    progress.memory = (long long)memory_in_use(s);
    progress.table_memory = (long long)table_memory(s);
    progress.piece = s.piece;
    progress.pieces = s.pieces;
    return progress;
}

std::vector<uint64_t> row_extensions(const ShipQuestion& q, uint64_t above, uint64_t centre,
                                     uint64_t next) {
    RowPlan plan;
    build_row_plan(q, plan);
    std::vector<uint64_t> found;
    for_each_extension(plan, above, centre, next, [&](uint64_t x) {
        found.push_back(x);
        return true;
    });
    return found;
}

bool ship_rows_of_pattern(const Pattern& pattern, const ShipQuestion& q, int at,
                          std::vector<uint64_t>& rows, std::string& error) {
    const Pattern cells = trimmed(pattern);
    if (cells.width == 0) {
        error = "the pattern is empty";
        return false;
    }
    const int column = at >= 0                         ? at
                       : q.symmetry == SHIP_ASYMMETRIC ? 0
                                                       : (q.width - cells.width) / 2;
    if (column < 0 || column + cells.width > q.width) {
        error = "a pattern " + std::to_string(cells.width) + " cells wide does not fit the width " +
                std::to_string(q.width) + (at >= 0 ? " at column " + std::to_string(at) : "");
        return false;
    }
    for (int y = 0; y < cells.height; ++y) {
        std::vector<int> row(size_t(q.width), 0);
        for (int x = 0; x < cells.width; ++x)
            row[size_t(column + x)] = pattern_cell(cells, x, y) == PAT_ON;
        rows.push_back(row_from_cells(row));
    }
    return true;
}

uint64_t row_from_cells(const std::vector<int>& cells) {
    uint64_t row = 0;
    for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c]) row |= uint64_t{1} << (c + 2);
    return row;
}

long long ship_memory_limit(long long mib) {
    if (mib != 0) return mib << 20;
    const long long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? pages / 4 * page_size : 1LL << 30;
}
