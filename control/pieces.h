// SPDX-License-Identifier: MIT
// A search in pieces. A piece is the trail that leads into one subtree of the search, its older
// choices recorded as forced so that backing up never leaves it; the pieces of a search partition
// what remains of it. Pieces are written as ordinary state files, or several of them one after
// another in one multi-piece state file, and every piece continues with --load like any state.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine/trail.h"

struct Search;
struct Cell;

struct Piece {
    std::vector<TrailEntry> trail;
    // The last entry is the other value of a choice given away: it is set only after the rest has
    // been propagated, as backing up sets it.
    bool last_after_propagation = false;
    int search_result = 0; // RESULT_PENDING, or RESULT_FOUND: an object still to be reported
};

// What every record of a search in pieces is built from: the edited settings and the drawn grid,
// or a state file (whose first piece gives the search space). The run settings (output file,
// limits the engine reads) are those of `settings` when the source is made.
struct DrawnGrid {
    CellGrid cells;
};
struct SearchSource {
    SearchSettings edited{};
    std::unique_ptr<DrawnGrid> drawn;
    std::string state_file;          // empty: prepare from edited and drawn
    std::vector<long> piece_offsets; // where each piece of the state file starts
    std::vector<int> piece_lines;    // and on which line
};

// A record built from the source in its base state (no trail), and the first cell of its search
// order, which every replay of a piece starts from.
struct PieceRecord {
    std::unique_ptr<Search> search;
    Cell* head = nullptr;
};

// The source of the search the edited settings and view_grid describe.
SearchSource source_from_settings();
// The source of a state file with one or more pieces; false after a message.
bool source_from_file(const std::string& file_name, SearchSource& source);
// Builds a record of the source; false after a message.
bool build_piece_record(const SearchSource& source, PieceRecord& record);
// The pieces the source holds, read with the record (a new search is one piece without a trail);
// solutions_found gets the objects the pieces had found before. False after a message.
bool read_source_pieces(const SearchSource& source, PieceRecord& record, std::vector<Piece>& pieces,
                        int& solutions_found);
// Moves the record to the piece; false when the piece is empty (its trail contradicts).
bool enter_piece(PieceRecord& record, const Piece& piece);
// The piece the record is in (its whole trail and result).
Piece piece_of(Search& s);

// Writes pieces one after another to an open file as write_multi_piece_file writes them into
// its state file: the number written (put returned a record for).
int write_pieces_to(FILE* out, int count, Search* (*put)(int index, void* context), void* context,
                    int solutions_found);
// True when the state file holds more than one piece.
bool is_multi_piece_file(const SearchSource& source);
// Writes pieces into one state file (written beside it, and renamed over it once on disk, as
// every state file is). Piece i comes from put(i), which leaves it in a record, or returns null
// for a piece that turned out empty; the first piece written carries solutions_found. The number
// of pieces written, or -1 after a message.
int write_multi_piece_file(const std::string& path, int count,
                           Search* (*put)(int index, void* context), void* context,
                           int solutions_found);

// Where the objects a split or a threaded run meets go: the caller's object, which keeps what
// the writes need (its output, its list) as its own context.
class ObjectWriter {
  public:
    virtual ~ObjectWriter() = default;
    // An accepted object, one at a time; false when the write failed (the run stops and the
    // object stays pending in its piece).
    virtual bool write_object(Search& s) = 0;
};
// Calculations --split searches each piece for before it splits it: the many pieces that end
// within them are finished by the split run instead of being written, so that the pieces written
// are the ones with work in them (one piece with most of the work would leave the others idle).
constexpr int SPLIT_PROBE_CALCULATIONS = 1000;

// What the split run did itself: the objects it wrote, and its calculations, which with those
// of the pieces it wrote make up the calculations of the whole search.
struct SplitCounts {
    int objects = 0;
    long long calculations = 0;
};

// How finely a search is cut. The estimates of the pieces' work are rough (a piece may hold a
// thousand times what its estimate says), so cutting goes on past `wanted` while the largest
// estimate is more than `largest_share` of all the estimates together, up to `most` pieces.
struct SplitGoal {
    int wanted = 1;             // at least this many open pieces, unless the search ends first
    int probe_calculations = 0; // searched in a piece before it is cut (0: none)
    double largest_share = 0;   // 0: stop at wanted
    int most = 0;
};

// The subtrees --split cuts for each file it writes. No estimate finds every subtree that holds
// far more than it looks, but among many subtrees dealt at random into the files such a subtree
// is cut finely enough, and the files' work evens out.
constexpr int SUBTREES_PER_PIECE = 12;

// A hand-on (--split-rest) cuts far fewer: its pieces run time-boxed again and hand on in turn
// what they have left, so an uneven cut costs little, while every subtree's estimate is work
// thrown away (half of a hand-on's time at SUBTREES_PER_PIECE), spent while other workers wait
// for the new pieces.
constexpr int HAND_ON_SUBTREES_PER_PIECE = 2;

// What --split N asks for: at least `subtrees_per_piece` N subtrees, none estimated at more than
// a share of 1 / (subtrees_per_piece N) of the search, at most four times as many.
SplitGoal split_goal_for(int wanted, int subtrees_per_piece = SUBTREES_PER_PIECE);

// Cuts the pieces as the goal says or until the search has ended: the pieces whose trees look
// largest (random descents estimate them) are searched for goal.probe_calculations and, when
// they have not ended, their oldest open choice is split into the piece with that value forced
// and the piece with the other value. Up to `threads` pieces are cut at a time, the record and
// records built from the source searching them; the pieces come out the same for any number of
// threads. Objects met on the way go to write, one at a time. The pieces come out the largest
// estimate first. False when a write failed or a record could not be built.
bool split_pieces(const SearchSource& source, PieceRecord& record, std::vector<Piece>& pieces,
                  const SplitGoal& goal, int threads, ObjectWriter& write, SplitCounts& counts);

// What writing one file of pieces came to: the pieces written (0 or -1 after a message: the file
// was not written), and whether a piece contradicted itself and was left out (a fault: every
// piece was a consistent state when it was cut).
struct PieceFileWrite {
    int pieces = 0;
    bool contradicted = false;
};
// Writes files[k] into the multi-piece state file names[k] for every k, on up to `threads`
// threads (the record and records built from the source); the first file written carries
// solutions_found.
std::vector<PieceFileWrite> write_piece_files(const SearchSource& source, PieceRecord& record,
                                              const std::vector<std::vector<Piece>>& files,
                                              const std::vector<std::string>& names,
                                              int solutions_found, int threads);

// Deals the pieces into at most `groups` groups of as many pieces each as can be, in a fixed
// shuffled order; the pieces are moved out.
std::vector<std::vector<Piece>> deal_pieces(std::vector<Piece>& pieces, int groups);
