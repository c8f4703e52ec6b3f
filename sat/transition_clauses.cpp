// SPDX-License-Identifier: MIT
#include "sat/transition_clauses.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <map>
#include <mutex>
#include <queue>
#include <vector>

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

// Every clause over the ten inputs, each input absent, positive or negated, as a number in base
// 3 (digit i: 0 absent, 1 positive, 2 negated), and whether it is an implicate: a clause with
// every input present is falsified by one assignment, and one without input i by the union of
// the assignments falsifying it with i positive and with i negated, so it is an implicate when
// both are. Worked out from the longest clauses down, this is a few hundred thousand steps, where
// testing each clause on its assignments would be millions.
constexpr int CLAUSES = 59049; // 3^10

struct Implicates {
    std::array<int, INPUTS> weight{}; // 3^i
    std::vector<bool> holds;

    explicit Implicates(const uint8_t next[RULE_MAP_SIZE]) : holds(CLAUSES) {
        weight[0] = 1;
        for (int i = 1; i < INPUTS; ++i) weight[size_t(i)] = weight[size_t(i - 1)] * 3;
        for (int code = CLAUSES - 1; code >= 0; --code) {
            int absent = -1;
            int point = 0;
            for (int i = 0, rest = code; i < INPUTS; ++i, rest /= 3) {
                const int digit = rest % 3;
                if (digit == 0 && absent < 0) absent = i;
                if (digit == 2) point |= 1 << i; // a negated literal is false at 1
            }
            if (absent < 0)
                holds[size_t(code)] = !allowed(next, point);
            else
                holds[size_t(code)] = holds[size_t(code + weight[size_t(absent)])] &&
                                      holds[size_t(code + 2 * weight[size_t(absent)])];
        }
    }
    int code_of(TransitionClause clause) const {
        int code = 0;
        for (int bits = clause.used; bits != 0; bits &= bits - 1) {
            const int i = std::countr_zero(unsigned(bits));
            code += weight[size_t(i)] * ((clause.positive >> i) & 1 ? 1 : 2);
        }
        return code;
    }
};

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
    const Implicates implicates(next);
    std::vector<TransitionClause> primes;
    for (int used = 0; used < POINTS; ++used) {
        if (stopped(stop)) return false;
        for (int positive = used;; positive = (positive - 1) & used) {
            const TransitionClause clause{static_cast<uint16_t>(used),
                                          static_cast<uint16_t>(positive)};
            const int code = implicates.code_of(clause);
            if (implicates.holds[size_t(code)]) {
                bool prime = true;
                for (int bits = used; bits != 0 && prime; bits &= bits - 1) {
                    const int i = std::countr_zero(unsigned(bits));
                    const int digit = (positive >> i) & 1 ? 1 : 2;
                    prime = !implicates.holds[size_t(code - digit * implicates.weight[size_t(i)])];
                }
                if (prime) primes.push_back(clause);
            }
            if (positive == 0) break;
        }
    }

    // A greedy cover of the forbidden assignments: the clause that forbids most of those still
    // uncovered first, shorter clauses on ties, then the first found. A clause's gain only falls
    // as others are chosen, so each is kept in a heap by the gain it had when last counted: the
    // top, counted again, is the best when its gain has not fallen (a lazy greedy, which picks
    // exactly the clauses that counting every clause at every step would).
    std::vector<PointSet> covers(primes.size(), PointSet{});
    for (size_t i = 0; i < primes.size(); ++i)
        for_each_falsifying(primes[i], [&](int point) {
            covers[i][size_t(point / 64)] |= uint64_t(1) << (point % 64);
        });
    PointSet uncovered{};
    for (int point = 0; point < POINTS; ++point)
        if (!allowed(next, point)) uncovered[size_t(point / 64)] |= uint64_t(1) << (point % 64);
    auto gain_of = [&](size_t i) {
        int gain = 0;
        for (int w = 0; w < WORDS; ++w)
            gain += std::popcount(covers[i][size_t(w)] & uncovered[size_t(w)]);
        return gain;
    };
    struct Candidate {
        int gain;
        int length;
        int index;
        bool operator<(const Candidate& o) const { // the heap's top is the greatest
            if (gain != o.gain) return gain < o.gain;
            if (length != o.length) return length > o.length;
            return index > o.index;
        }
    };
    std::priority_queue<Candidate> heap;
    for (size_t i = 0; i < primes.size(); ++i)
        heap.push({gain_of(i), std::popcount(primes[i].used), int(i)});
    while (!heap.empty()) {
        if (stopped(stop)) return false;
        Candidate top = heap.top();
        heap.pop();
        const int gain = gain_of(size_t(top.index));
        if (gain == 0) continue;
        if (gain < top.gain) {
            top.gain = gain;
            heap.push(top);
            continue;
        }
        chosen.push_back(primes[size_t(top.index)]);
        for (int w = 0; w < WORDS; ++w)
            uncovered[size_t(w)] &= ~covers[size_t(top.index)][size_t(w)];
    }
    return true;
}

// The clauses of the rules searched so far in this process, shared by every search (several may
// build theirs at once, the portfolio's on several threads); finding them takes a millisecond or
// two. Never destroyed: a portfolio's solver may still be building its clauses on a thread of
// its own as the process ends.
struct ClauseCache {
    std::mutex mutex;
    std::map<std::array<uint8_t, RULE_MAP_SIZE>, std::vector<TransitionClause>> clauses;
};
ClauseCache& clause_cache() {
    static ClauseCache* cache = new ClauseCache;
    return *cache;
}

bool cached_transition_clauses(const uint8_t next[RULE_MAP_SIZE],
                               std::vector<TransitionClause>& clauses,
                               const std::atomic<bool>* stop) {
    std::array<uint8_t, RULE_MAP_SIZE> key;
    std::copy(next, next + RULE_MAP_SIZE, key.begin());
    clauses.clear();
    ClauseCache& cache = clause_cache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.clauses.find(key);
    if (it == cache.clauses.end()) {
        if (!compute_transition_clauses(next, clauses, stop)) {
            clauses.clear();
            return false;
        }
        it = cache.clauses.emplace(key, clauses).first;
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
