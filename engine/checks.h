// SPDX-License-Identifier: MIT
// Checks of the engine's invariants and a trace of a search, for debug and sanitizer builds.
//
// The invariants are checked with assert, so a build with NDEBUG (Release, RelWithDebInfo)
// compiles every check out and the hot path stays as it is. The checks that walk the whole box
// (a recount of the generation-0 counters, the trail, the order) run at a few chosen points in
// every debug build; with QRV_EXPENSIVE_CHECKS (the CMake option of the same name) they also run
// at every step of the search loop and after every back-up.
//
// QRV_LOG(format, ...) writes one line of the trace to standard error, printf style (the compiler
// checks the format), in a debug build when the environment variable QRV_LOG is set to anything
// but 0; it compiles to nothing under NDEBUG.
#pragma once

#include <cassert>

struct Search;
struct CellPick;
enum class TrialUse : unsigned char;

#ifdef QRV_EXPENSIVE_CHECKS
#define QRV_EXPENSIVE_ASSERT(condition) assert(condition)
#else
#define QRV_EXPENSIVE_ASSERT(condition) ((void)0)
#endif

#ifdef NDEBUG
#define QRV_LOG(...) ((void)0)
#else
#define QRV_LOG(...) (qrv_log_enabled() ? qrv_log(__VA_ARGS__) : (void)0)
#endif

// Whether QRV_LOG writes (read from the environment once).
bool qrv_log_enabled();
// One line of the trace, prefixed "qrv: ", on standard error.
[[gnu::format(printf, 1, 2)]] void qrv_log(const char* format, ...);

// Each returns true when the invariant holds, and otherwise writes on standard error what is
// wrong (for the assert that then fires), so that a failure says more than a line number.

// The generation-0 counters (rows, columns, their ON rows, the total, the complete columns) and
// the combination's counts equal a recount of the cells; the dummies of the border stay 0.
bool counts_match_cells(const Search& s);
// Only the combination's counts: the cells of the combination set, and those not at its value.
bool combination_counts_match_cells(const Search& s);
// The trail: 0 <= next_to_check <= setting_top within the stack, every entry a set leader whose
// ring holds its one state.
bool trail_well_formed(const Search& s);
// Every cell of the search order before the cursor is set: the cursor never passed a cell that
// is still to be chosen.
bool order_before_cursor_set(const Search& s);
// A chooser's pick as its caller may take it: an unknown, listed leader (or, with first_set,
// one that holds first as the newest free choice), first ON or OFF, refuted 0, ON or OFF, and a
// trial kept only when the caller allowed it. No cell: nothing kept.
bool pick_sound(const Search& s, const CellPick& pick, TrialUse use);
// The web of cells as the set-up leaves it: each interior position in its lookup slot, neighbour
// links both ways, the past's future the cell itself, every ring a cycle of one state.
bool web_well_formed(const Search& s);
