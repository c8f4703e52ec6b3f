// SPDX-License-Identifier: MIT
// The record of one ship search, shared by the search (ship_search.cpp) and its state files
// (ship_state.cpp); nothing outside ships/ includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "files/object_info.h"
#include "ships/ship_search.h"
#include "ships/worker_pool.h"

// How the bit of column j+1 is chosen at the step that checks column j.
enum NewBit : uint8_t {
    BIT_FREE,         // either value
    BIT_ZERO,         // a dead column
    BIT_COPY_CENTRE,  // equal to column j (the mirror between two middle columns)
    BIT_COPY_WESTERN, // equal to column j-1 (the mirror about column j)
};

constexpr uint32_t NO_NODE = UINT32_MAX;
// While workers take a run of children: a slot holding a child not yet a node (its index in the
// run), and a slot of a child the run did not take after all.
constexpr uint32_t PENDING_CHILD = 0x80000000u;
constexpr uint32_t DROPPED_SLOT = UINT32_MAX - 1;
constexpr uint32_t MOST_NODES = PENDING_CHILD; // node ids stay below the pending flag

// The set of states in shards by the top bits of the tag, so that workers can take children
// into their own shards at once.
constexpr int SLOT_SHARD_BITS = 6;
constexpr int SLOT_SHARDS = 1 << SLOT_SHARD_BITS;

// A state met: 32 bits of its hash, and the node that holds it. Equal tags are compared row by
// row, so a shared tag never merges two states.
struct Slot {
    uint32_t tag = 0;
    uint32_t node = NO_NODE;
};

// The column pass of one question: for each step, which column it checks and how the next bit
// comes; and for the rows above and centre of a column and the bit the next row must have there,
// the windows of the new row that give it.
struct RowPlan {
    int width = 0;
    ShipSymmetry symmetry = SHIP_ASYMMETRIC;
    int steps = 0;
    NewBit new_bit[MAX_SHIP_WIDTH + 2] = {};
    uint8_t allowed[64][2] = {}; // [above window | centre window << 3][next bit]: windows of x
};

// What partial ships whose states differ only in their last row share in finding their children
// (ship_search.cpp, for_each_family_child).
struct FamilyRows {
    bool valid = false;
    uint32_t parent = NO_NODE;    // the level's nodes: the parent of the family
    std::vector<uint64_t> prefix; // the states' first 2p - 1 rows (checked by an assert)
    bool rest_empty = false;      // the prefix empty but for its first row
    std::vector<uint64_t> firsts, seconds;
    std::vector<int8_t> second_ok; // for each of the firsts: -1 not yet asked, else 0 or 1
};

// The children of a run of nodes of the level, found by one worker: their rows in order, where
// each node's end in them, and which nodes end a ship.
struct ChildBatch {
    std::vector<uint64_t> rows;
    std::vector<uint32_t> tags;             // of each child's state
    std::vector<uint32_t> owners;           // the node of each child, counted from the run's first
    std::vector<uint64_t> candidate, other; // room for states
    std::vector<uint32_t> ends_at;
    std::vector<uint8_t> ends_ship;
    std::vector<uint64_t> seconds, grand_seconds; // rows two ahead of a node, of a child
    FamilyRows family, siblings;                  // the level's nodes', a node's children's
    uint32_t covered = 0;                         // nodes whose children were found
    // The children (by index) each worker looks up in the set of states: those of its shards.
    std::vector<std::vector<uint32_t>> by_worker;
};

// The lookahead asks whether a row has a next row for the same few (above, centre, next) rows
// over and over; the answers are kept, 2 bits each (known, yes), while the three rows' free bits
// (a half row under a mirror) make a key of at most this many bits.
constexpr int MOST_MEMO_KEY_BITS = 27;

// The rows each (above, centre, next) allows, kept the same way while the key has at most this
// many bits: for each key where its list begins in the pool (0 while not yet found), the lists
// (a count, then the rows) in chunks that never move, so that workers read them while others
// add. Room is taken from the pool with a compare-and-swap and a list published by its start,
// so that adding takes no lock (a million lists are added in a c/4 15-wide search; the lock
// kept the workers waiting on each other); only a new chunk is made under the mutex.
constexpr int MOST_LIST_KEY_BITS = 24;
constexpr size_t LIST_CHUNK_ROWS = size_t{1} << 20;
constexpr size_t LIST_CHUNKS = 256; // 2 GiB of rows at most; the pool stops growing sooner
struct ExtensionLists {
    struct FreeStarts {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], FreeStarts> starts; // zero pages until a key is met
    std::atomic<uint64_t*> chunks[LIST_CHUNKS] = {};
    std::atomic<size_t> pool_rows{1}; // rows used; the first is never a list (0 means none)
    size_t most_rows = 0;             // the pool's cap (memory limit)
    std::mutex adding;                // held while a chunk is made
    ExtensionLists() = default;
    ExtensionLists(const ExtensionLists&) = delete;
    ExtensionLists& operator=(const ExtensionLists&) = delete;
    ~ExtensionLists() {
        for (std::atomic<uint64_t*>& chunk : chunks) delete[] chunk.load();
    }
};

// The last row of every partial ship, the largest part of a wide search's memory. A row has
// cells only within the width (bits 2 .. width + 1), so up to 32 columns it is kept moved down
// two bits in 32 bits, half the room; wider rows are kept whole.
struct NodeRows {
    bool whole = false; // rows of more than 32 columns
    std::vector<uint32_t> narrow;
    std::vector<uint64_t> wide;

    uint64_t operator[](size_t i) const { return whole ? wide[i] : uint64_t(narrow[i]) << 2; }
    void set(size_t i, uint64_t row) {
        if (whole)
            wide[i] = row;
        else
            narrow[i] = uint32_t(row >> 2);
    }
    size_t size() const { return whole ? wide.size() : narrow.size(); }
    void resize(size_t n) { whole ? wide.resize(n) : narrow.resize(n); }
    void push_back(uint64_t row) {
        resize(size() + 1);
        set(size() - 1, row);
    }
    size_t bytes() const {
        return wide.capacity() * sizeof(uint64_t) + narrow.capacity() * sizeof(uint32_t);
    }
};

struct ShipSearch {
    ShipQuestion q;
    ShipObserver observer;
    RowPlan plan;
    int memo_row_bits = 0; // free bits of a row in the key of the memo; 0 when none is kept
    // Written by every worker at once: each answer is a fixed pair of bits, set with an atomic or.
    std::unique_ptr<std::atomic<uint64_t>[]> extension_memo;
    size_t extension_memo_words = 0;
    // Filled by every worker while they read the search as const: held by pointer, as the pool is.
    std::unique_ptr<ExtensionLists> lists =
        std::make_unique<ExtensionLists>(); // starts null: none kept
    int state_rows = 0;                     // 2p
    // Searching from the back: the ship is taken mirrored top to bottom, so it moves away from
    // its first rows; the rule is mirrored the same way for the column pass. Row i of phase t
    // then has key p*i - k*t, and the row each new row makes is k keys before the row above it.
    bool from_back = false;
    std::vector<uint64_t> given_rows; // the front, or the back's rows from its last, in key order
    int key_inverse = 0;              // k^-1 mod p: the phase of key m is m * key_inverse mod p
    int max_depth = 0; // rows of the sequence a ship within the length limit can need

    // Every partial ship kept: its last row and the partial ship it extends. The first 2p nodes
    // are the empty rows in front; the last of them is the root.
    NodeRows rows;
    std::vector<uint32_t> parents;
    // Glide-reflective searches only: the phase of each node's last row. There the rows that
    // follow depend on the phase (a constraint of the last phase reads its next row mirrored),
    // so a state is the rows and the phase.
    std::vector<uint8_t> phases;
    uint32_t root = 0;

    // The level being extended: nodes [level_begin, level_end), their states (2p rows each) in
    // level_states; the next level is appended to the nodes, its states to next_states.
    uint32_t level_begin = 0, level_end = 0, cursor = 0;
    std::vector<uint64_t> level_states, next_states;
    int depth = 0;

    // The states met so far, by hash; open addressing, each shard at most 7/10 full.
    struct SlotShard {
        std::vector<Slot> slots;
        size_t count = 0; // slots in use (dropped ones too)
    };
    SlotShard shards[SLOT_SHARDS];

    // Every ship: the other ways into a state (node -> the node it was also reached from), and
    // the nodes whose extension by an empty row ends a ship.
    std::unordered_multimap<uint32_t, uint32_t> other_parents;
    std::vector<uint32_t> ship_ends;

    SeenSet seen;
    ShipProgress progress;
    long long kept = 0; // partial ships kept so far
    bool finished = false;
    ShipOutcome final_outcome = SHIPS_EXHAUSTED;
    int piece = 0, pieces = 0; // which piece of a split this is; pieces 0: the whole search
    std::vector<uint64_t> scratch_state;
    int deepen_rows = 0; // rows the next deepening looks ahead
    int threads = 1;     // workers that find the children of the level's nodes
    std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(); // threads - 1 of them
    std::vector<ChildBatch> batches;
    // The run being taken: where each batch's children begin in it, what became of each child
    // (the node it is a duplicate of, a pending child, or NO_NODE when new), and the node each
    // new child became.
    std::vector<uint32_t> batch_offsets, decisions, taken_as;
    std::vector<uint32_t> new_before;   // for each batch, the new children of the batches before
    std::vector<uint32_t> new_children; // one worker: the new children in the order of their nodes
};

// The row mirrored left to right within the width.
uint64_t mirrored_row(int width, uint64_t row);
// Builds the column pass of a question.
void build_row_plan(const ShipQuestion& q, RowPlan& plan);
// After the nodes, the level and the counts were read back from a state file: the states of the
// queued nodes and the set of states met, as the search had them.
void rebuild_ship_index(ShipSearch& s);
// Keeps only the piece's share of the queued partial ships (every pieces-th, from the piece-th)
// and the fronts they and the ships met need.
void keep_ship_piece(ShipSearch& s, int piece, int pieces);
