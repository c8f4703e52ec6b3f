// SPDX-License-Identifier: MIT
#include "sat/transition_clauses.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <map>
#include <mutex>

namespace {

constexpr int INPUTS = BLOCK_INPUTS + 1;
constexpr int POINTS = 1 << INPUTS; // every assignment of the ten inputs
constexpr int WORDS = POINTS / 64;

using PointSet = std::array<uint64_t, WORDS>;

// An assignment is allowed when its successor bit is what the rule gives its block.
bool allowed(const uint8_t next[RULE_MAP_SIZE], int point) {
    const int block = point & (RULE_MAP_SIZE - 1);
    const int successor = (point >> SUCCESSOR) & 1;
    return next[block] == successor;
}

// The assignments that falsify a clause: its inputs at the values that make each literal false,
// the other inputs free.
template <typename Visit> void for_each_falsifying(TransitionClause clause, Visit visit) {
    const int free_inputs = (POINTS - 1) & ~clause.used;
    const int fixed = clause.used & ~clause.positive; // a negated literal is false at 1
    for (int sub = free_inputs;; sub = (sub - 1) & free_inputs) {
        visit(fixed | sub);
        if (sub == 0) break;
    }
}

bool is_implicate(const uint8_t next[RULE_MAP_SIZE], TransitionClause clause) {
    bool holds = true;
    for_each_falsifying(clause, [&](int point) { holds = holds && !allowed(next, point); });
    return holds;
}

} // namespace

namespace {

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// The chosen clauses; false when a stop came first.
bool compute_transition_clauses(const uint8_t next[RULE_MAP_SIZE],
                                std::vector<TransitionClause>& chosen,
                                const std::atomic<bool>* stop) {
    // Every clause (each input absent, positive or negated) that holds on every allowed
    // assignment and loses that property when any one literal is dropped.
    std::vector<TransitionClause> primes;
    for (int used = 0; used < POINTS; ++used) {
        if (stopped(stop)) return false;
        for (int positive = used;; positive = (positive - 1) & used) {
            const TransitionClause clause{static_cast<uint16_t>(used),
                                          static_cast<uint16_t>(positive)};
            if (is_implicate(next, clause)) {
                bool prime = true;
                for (int bits = used; bits != 0 && prime; bits &= bits - 1) {
                    const int input = bits & -bits;
                    const TransitionClause shorter{static_cast<uint16_t>(used & ~input),
                                                   static_cast<uint16_t>(positive & ~input)};
                    prime = !is_implicate(next, shorter);
                }
                if (prime) primes.push_back(clause);
            }
            if (positive == 0) break;
        }
    }

    // A greedy cover of the forbidden assignments: the clause that forbids most of those still
    // uncovered first, shorter clauses on ties.
    std::vector<PointSet> covers(primes.size(), PointSet{});
    for (size_t i = 0; i < primes.size(); ++i)
        for_each_falsifying(primes[i], [&](int point) {
            covers[i][size_t(point / 64)] |= uint64_t(1) << (point % 64);
        });
    PointSet uncovered{};
    for (int point = 0; point < POINTS; ++point)
        if (!allowed(next, point)) uncovered[size_t(point / 64)] |= uint64_t(1) << (point % 64);
    for (;;) {
        if (stopped(stop)) return false;
        int best = -1;
        int best_gain = 0;
        for (size_t i = 0; i < primes.size(); ++i) {
            int gain = 0;
            for (int w = 0; w < WORDS; ++w)
                gain += std::popcount(covers[i][size_t(w)] & uncovered[size_t(w)]);
            if (gain > best_gain ||
                (gain == best_gain && gain > 0 &&
                 std::popcount(primes[i].used) < std::popcount(primes[size_t(best)].used))) {
                best = int(i);
                best_gain = gain;
            }
        }
        if (best < 0) break;
        chosen.push_back(primes[size_t(best)]);
        for (int w = 0; w < WORDS; ++w) uncovered[size_t(w)] &= ~covers[size_t(best)][size_t(w)];
    }
    return true;
}

// The clauses of the rules searched so far in this process, shared by every search (several may
// build theirs at once, the portfolio's on several threads); finding them takes milliseconds,
// as long as a small search.
std::mutex cache_mutex;
std::map<std::array<uint8_t, RULE_MAP_SIZE>, std::vector<TransitionClause>> cache;

bool cached_transition_clauses(const uint8_t next[RULE_MAP_SIZE],
                               std::vector<TransitionClause>& clauses,
                               const std::atomic<bool>* stop) {
    std::array<uint8_t, RULE_MAP_SIZE> key;
    std::copy(next, next + RULE_MAP_SIZE, key.begin());
    clauses.clear();
    std::lock_guard lock(cache_mutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (!compute_transition_clauses(next, clauses, stop)) {
            clauses.clear();
            return false;
        }
        it = cache.emplace(key, clauses).first;
    }
    clauses = it->second;
    return true;
}

} // namespace

std::vector<TransitionClause> transition_clauses(const uint8_t next[RULE_MAP_SIZE]) {
    std::vector<TransitionClause> clauses;
    cached_transition_clauses(next, clauses, nullptr);
    return clauses;
}

bool transition_clauses(const uint8_t next[RULE_MAP_SIZE], std::vector<TransitionClause>& clauses,
                        const std::atomic<bool>& stop) {
    return cached_transition_clauses(next, clauses, &stop);
}
