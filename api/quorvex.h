// SPDX-License-Identifier: MIT
// The public API of the Quorvex search library: what a program (or a binding for another
// language) needs to describe a box search, check it, run it for a budget, stop, save, load and
// split it, and read the objects it finds as values. Everything is plain structs, enums,
// std::string and std::vector; the search itself is an opaque object that holds all of its
// state, so several searches may run at the same time on different threads.
//
//     quorvex::SearchSpec box;
//     box.rows = box.cols = 5;
//     box.period = 4;
//     box.dx = box.dy = 1;
//     std::vector<quorvex::Error> errors;
//     quorvex::SearchPtr search = quorvex::make_search(box, errors);
//     quorvex::RunResult r = quorvex::run(*search, quorvex::Budget{}, &observer);
//
// A search is in one state at a time (SearchState). Each call says which states it accepts; a
// call in another state does nothing and returns (or appends) an Error of code WRONG_STATE.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// The library exports these names alone (it is built with hidden visibility).
#define QUORVEX_API __attribute__((visibility("default")))

namespace quorvex {

// --- Errors ----------------------------------------------------------------------------------

enum class ErrorCode : int {
    OUT_OF_RANGE = 1, // a number outside what its field takes (the message gives the range)
    BAD_RULE,         // a rule text that is no rule, or a rule without the symmetry asked for
    NEEDS_SQUARE,     // a symmetry or transform that ties rows to columns, in a box not square
    BAD_MARKS,        // marks not of the box's size
    BAD_SETTING,      // a named setting that does not exist or may not be set here
    ENGINE_REFUSED,   // the chosen engine cannot search this box (or on several threads)
    INCONSISTENT,     // the marks contradict the rule: the box holds no search
    WRONG_STATE,      // the call is not one the search's state allows
    READ_FAILED,      // a state that cannot be loaded (the message names the line)
    WRITE_FAILED,     // the stream refused the state
    ENGINE_MESSAGE,   // anything else the engine said while it worked
};

struct Error {
    ErrorCode code = ErrorCode::ENGINE_MESSAGE;
    std::string field;   // the field of SearchSpec (or the setting) it is about; "" for none
    std::string message; // UTF-8, in the words the window and the tool use
};

// --- What to search --------------------------------------------------------------------------

// The mark of one cell of one generation, as the window draws them.
enum class Mark : uint8_t { FREE = 0, ON = 1, OFF = 2, EXCLUDED = 3, FROZEN = 4 };

// The symmetry of generation 0 (the tool's --symmetry names in this order).
enum class Symmetry : int {
    NONE = 0,
    MIRROR_X,
    MIRROR_Y,
    DIAG_FORWARD,
    DIAG_BACKWARD,
    ORIGIN,
    MIRROR_BOTH,
    DIAG_BOTH,
    ROT90,
    EIGHT_FOLD,
};

// How the pattern is turned or mirrored each period before it is moved (--transform).
enum class Transform : int {
    NONE = 0,
    ROT90,
    ROT180,
    ROT270,
    FLIP_H,
    FLIP_BKWD_DIAG,
    FLIP_V,
    FLIP_FWD_DIAG,
};

enum class Engine : int { BACKTRACK = 0, SAT = 1, PORTFOLIO = 2 };

// Any other integer setting by its name (the names of --set: limits such as max_on_gen0 or
// near_distance, order options such as try_impact_first or sort_wide).
struct Setting {
    std::string name;
    int value = 0;
};

// What the user asks, as a plain value; the defaults are the window's.
struct SearchSpec {
    int rows = 15;
    int cols = 35;
    int period = 2;
    int dx = 0; // columns moved right per period
    int dy = 0; // rows moved down per period
    Transform transform = Transform::NONE;
    Symmetry symmetry = Symmetry::NONE;
    // Or the symmetry by the object census's name (C1, C2_1, C2_2, C2_4, C4_1, C4_4, D2_+1,
    // D2_+2, D2_x, D4_+1, D4_+2, D4_+4, D4_x1, D4_x4, D8_1, D8_4), which the box's parity must
    // fit (C2_4: even rows and columns); when not empty it is the symmetry searched.
    std::string symmetry_name;
    std::string rule = "B3/S23"; // any text the tool's --rule reads
    // rows * cols * period marks, index (gen * rows + row) * cols + col (all from 0), or empty:
    // every cell free.
    std::vector<Mark> marks;
    std::vector<Setting> settings; // applied in order
    int threads = 1;               // the backtracker may use several; the others one
    Engine engine = Engine::BACKTRACK;
};

// Every problem of the box search asked for at once, in the order of its fields; empty when it
// can be searched (make_search may still fail, when its marks contradict the rule).
QUORVEX_API std::vector<Error> validate(const SearchSpec& request);

// The rule a rule text means, in its canonical text ("23/3" and "b3s23" are both "B3/S23"), so
// that two texts can be compared by what they mean; false with a BAD_RULE error when it is none.
QUORVEX_API bool canonical_rule(const std::string& rule, std::string& canonical,
                                std::vector<Error>& errors);

// --- The search ------------------------------------------------------------------------------

// PREPARED: made, loaded, split off, or stopped between two steps: ready to run, save, split.
// RUNNING: inside run (another thread may only request_stop, read state and counts).
// PAUSED_AT_OBJECT: a run ended at its object budget; as PREPARED, and the next run goes on
// after that object.
// FINISHED: every possibility tried (or, after split, handed to the pieces); only save, load
// into another object and reading the counts remain.
enum class SearchState : int { PREPARED = 0, RUNNING = 1, PAUSED_AT_OBJECT = 2, FINISHED = 3 };

class Search; // opaque: the engine's record of the search and everything its runs own
// Deletes a search (no run may go on in it).
struct QUORVEX_API SearchDeleter {
    void operator()(Search* search) const;
};
using SearchPtr = std::unique_ptr<Search, SearchDeleter>;

// The search asked for, prepared (its marks applied, its order built), or null with the errors.
QUORVEX_API SearchPtr make_search(const SearchSpec& request, std::vector<Error>& errors);

QUORVEX_API SearchState state(const Search& search);
// Objects found since the search was made (those of a loaded state's earlier runs included).
QUORVEX_API int64_t objects_found(const Search& search);
// Calculations of every run of this object (not recorded in states).
QUORVEX_API int64_t calculations(const Search& search);
// The threads later runs use; WRONG_STATE while running. 1..1024; the SAT back end and the
// portfolio take 1 only.
QUORVEX_API bool set_threads(Search& search, int threads, std::vector<Error>& errors);

// --- Objects ---------------------------------------------------------------------------------

struct CellPosition {
    int row = 0; // of the search area, from 0
    int col = 0;
};

enum class ObjectKind : int {
    STILL_LIFE = 0,
    OSCILLATOR = 1,
    SPACESHIP = 2,
    GLIDE_REFLECTIVE = 3, // a spaceship found as its reflected or rotated image
    FLIPPING = 4,         // an oscillator found as its reflected or rotated image
};

struct FoundObject {
    int64_t number = 0; // 1 for the first object of the search
    // The ON cells of generations 0 .. period - 1 of the search, row by row.
    std::vector<std::vector<CellPosition>> generations;
    bool classified = false;    // what follows was found by stepping generation 0
    std::string not_classified; // why not, when it was not
    ObjectKind kind = ObjectKind::STILL_LIFE;
    std::string kind_name; // "still life", "oscillator", "spaceship", ...
    int period = 0;        // its true period (a divisor of the search's, or the image's)
    int dx = 0;            // columns moved right per period
    int dy = 0;            // rows moved down per period
    std::string speed;     // "c/4 diagonal"; "" when it does not move
    std::string apgcode;   // "xq4_153"
    std::string rule;      // the rule as an RLE header writes it, "B3/S23"
    // What the tool's JSON lines say besides (the same values, from the same code):
    int population = 0;           // ON cells of generation 0
    std::vector<int> populations; // ON cells of generations 0 .. period - 1 (classified)
    int width = 0;                // bounding box of generation 0 (classified)
    int height = 0;
    // A glide-reflective ship or a flipping oscillator is its own image, so turned or mirrored,
    // after image_period generations: "flip-v", "rot180", ... ("none" and 0 for the others).
    std::string image;
    int image_period = 0;
    // Each island's apgcode, in the order of their first cells, when the object is several that
    // never interact (four blocks); empty when it is one.
    std::vector<std::string> islands;
    std::string census_rule; // the census its apgcode belongs to ("namespace"), "b3s23"
    std::string rle;         // generation 0 as RLE with the rule, as the "rle" field
};

// --- Running ---------------------------------------------------------------------------------

// What a run may use; 0 is no limit.
struct Budget {
    int64_t calculations = 0;
    double seconds = 0;
    int64_t objects = 0;         // the run ends at its objects-th object: PAUSED_AT_OBJECT
    double progress_every = 0.5; // seconds between progress calls (0: none)
    double save_every = 0;       // seconds between periodic_save calls (0: none)
};

struct Progress {
    int64_t calculations = 0; // of this run
    int64_t objects = 0;      // of the search
    int complete_columns = 0; // of generation 0, in the deepest search
    int cols = 0;
    double seconds = 0; // since the run began
};

// What the front end hears while a run goes on. All calls but object_found come on the thread
// that called run; object_found comes there too on one thread, and one at a time from the
// workers on several. The run never waits on the observer for anything but its return.
class QUORVEX_API SearchObserver {
  public:
    virtual ~SearchObserver() = default;
    virtual void object_found(const Search&, const FoundObject&) {}
    // On the run's own clock (Budget::progress_every), never more often.
    virtual void progress(const Progress&) {}
    // Polled between two steps of the search (on several threads: between the run's waits).
    virtual bool should_stop() { return false; }
    // The state text save would write now, at Budget::save_every; write it where it belongs.
    virtual void periodic_save(const Search&, const std::string&) {}
};

enum class RunEnd : int {
    FINISHED = 0,     // nothing left: the search is FINISHED
    OBJECTS = 1,      // the object budget was reached: PAUSED_AT_OBJECT
    CALCULATIONS = 2, // the calculation budget: PREPARED
    TIME = 3,         // the time budget: PREPARED
    STOPPED = 4,      // request_stop or the observer: PREPARED
    FAILED = 5,       // see errors; the search is as it was before the run
};

struct RunResult {
    RunEnd end = RunEnd::FAILED;
    int64_t calculations = 0; // of this run
    int64_t objects = 0;      // of this run
    std::vector<Error> errors;
};

// Runs the search (PREPARED or PAUSED_AT_OBJECT) on its threads until the budget, a stop or
// its end; the observer may be null.
QUORVEX_API RunResult run(Search& search, const Budget& budget, SearchObserver* observer);
// Asks a run to return as soon as it can; safe from any thread and from a signal handler's
// thread. A stop asked while no run goes on ends the next run at once (so that none is lost).
QUORVEX_API void request_stop(Search& search);

// --- States and pieces -----------------------------------------------------------------------

// Writes the state file text the tool's --dump writes (several pieces one after another when
// the search is in pieces); WRONG_STATE while running.
QUORVEX_API bool save(Search& search, std::ostream& out, std::vector<Error>& errors);
// Reads a state file's text (one state or several pieces of one search), ready to run.
QUORVEX_API SearchPtr load(std::istream& in, std::vector<Error>& errors);
// The same with the text as a string (for bindings, whose bytes are easier than streams).
QUORVEX_API bool save_text(Search& search, std::string& text, std::vector<Error>& errors);
QUORVEX_API SearchPtr load_text(const std::string& text, std::vector<Error>& errors);
// Cuts what is left of the search into at most `pieces` searches that together find exactly
// the objects it would still find, as --split does; objects met while cutting go to the
// observer. The search is FINISHED afterwards (its work is the pieces'). Backtracker only.
QUORVEX_API std::vector<SearchPtr> split(Search& search, int pieces, SearchObserver* observer,
                                         std::vector<Error>& errors);

// --- Spaceships of any length ----------------------------------------------------------------
//
// The row-by-row search of `quorvex-cli ships`: ships of a speed, width and left-right symmetry
// with no box in the direction of motion, shortest first. Its objects are FoundObjects (their
// generations the phases over one window of the ship's width, row 0 its top); its budgets and
// states are those of the box search, its "calculations" the partial ships extended.

// Left-right symmetry of a ship's rows (odd: about the middle column, the width odd; even:
// between the two middle columns, the width even; gutter: about an always dead middle column).
enum class ShipSymmetry : int { NONE = 0, ODD = 1, EVEN = 2, GUTTER = 3 };

struct ShipSpec {
    std::string speed = "c/2"; // kc/p below c: "c/4", "2c/5"
    int width = 0;             // the ship's whole width in cells (required)
    ShipSymmetry symmetry = ShipSymmetry::NONE;
    bool glide = false;          // after p generations its mirror image, moved k rows
    std::string rule = "B3/S23"; // any text the tool's --rule reads
    bool every_ship = false;     // every ship, not only the first (the shortest)
    int max_length = 0;          // rows of a ship's longest phase at most (0: any)
    int64_t memory_mib = 0;      // MiB the partial ships may take before the search deepens (0: a
                                 // quarter of the machine's memory)
    int threads = 1;             // workers; the ships are the same for any number
    // A pattern text (RLE or plaintext) of the ship's first rows in generation 0, from its front,
    // its left edge at column front_at (-1: centred under a symmetry, else at column 0); "":
    // none. Or (back) its last rows, ending with its back.
    std::string front;
    int front_at = -1;
    std::string back;
    int back_at = -1;
};

// Every problem of the ship search asked for at once, in the tool's words ("speed: write the
// speed as ...").
QUORVEX_API std::vector<Error> validate(const ShipSpec& request);

class ShipSearch; // opaque: the row-by-row search and its runs' state
struct QUORVEX_API ShipSearchDeleter {
    void operator()(ShipSearch* search) const;
};
using ShipSearchPtr = std::unique_ptr<ShipSearch, ShipSearchDeleter>;

QUORVEX_API ShipSearchPtr make_ship_search(const ShipSpec& request, std::vector<Error>& errors);
QUORVEX_API SearchState state(const ShipSearch& search);
QUORVEX_API int64_t objects_found(const ShipSearch& search); // ships found (a loaded one's too)
QUORVEX_API int64_t calculations(const ShipSearch& search);  // partial ships extended, in all
QUORVEX_API bool set_threads(ShipSearch& search, int threads, std::vector<Error>& errors);

struct ShipProgress {
    int depth = 0;        // rows of the partial ships queued now
    int64_t queued = 0;   // partial ships waiting to be extended
    int64_t kept = 0;     // partial ships kept (queued and their fronts)
    int64_t extended = 0; // partial ships extended, in all
    int64_t ships = 0;    // ships found
    int64_t memory = 0;   // bytes the partial ships take
    int deepenings = 0;   // times the queue was pruned depth first to fit the memory
    double seconds = 0;   // since the run began
};
// Where the search is (any state but RUNNING; in a run, the observer's progress says it).
QUORVEX_API ShipProgress progress(const ShipSearch& search);

class QUORVEX_API ShipSearchObserver {
  public:
    virtual ~ShipSearchObserver() = default;
    virtual void object_found(const ShipSearch&, const FoundObject&) {}
    virtual void progress(const ShipProgress&) {}
    virtual bool should_stop() { return false; } // polled between two steps
};

// Runs the search until the budget (calculations: partial ships extended), a stop or its end:
// FINISHED once the first ship is found (every_ship false), or every partial ship was followed
// to its end. A search that runs out of memory ends FAILED, and FINISHED.
QUORVEX_API RunResult run(ShipSearch& search, const Budget& budget, ShipSearchObserver* observer);
QUORVEX_API void request_stop(ShipSearch& search);
// What a finished search proved, in the tool's words ("No spaceship of speed c/5, width 13 and
// odd symmetry exists at any length.", "Search completed: 3 ships of ..."); "" before then.
QUORVEX_API std::string conclusion(const ShipSearch& search);
// The state files of `quorvex-cli ships --dump` / `--load`, byte for byte.
QUORVEX_API bool save_text(ShipSearch& search, std::string& bytes, std::vector<Error>& errors);
QUORVEX_API ShipSearchPtr load_ship_text(const std::string& bytes, std::vector<Error>& errors);

} // namespace quorvex
