// SPDX-License-Identifier: MIT
// The collection (--collect) a state carries beside its committed outputs. The collection file
// is written whole when a run ends, so a killed run writes none; a run continued from a state
// must therefore start its collection with every object collected before that state was saved.
// A committing save writes them after its W lines: "O COUNT RULE", then for each object
// "G LABEL" (a long label goes on in "L ..." lines) and its generation 0 as RLE, a line "g ..."
// for each RLE line. Objects found after the
// save are found again by the run continued from it, so each is collected once.
#pragma once

#include <string>
#include <vector>

#include "files/rle.h"

// The collection a state records.
struct CarriedCollection {
    bool recorded = false; // the state has a collection record (it may hold no object)
    std::string rule;      // of the objects, as the collection's header writes it ("": none yet)
    std::vector<CollectEntry> entries;
};

// Reads the collection of the first state of a state file. True also when the state has none
// (recorded false) or the file cannot be opened (the load says why); false with error set when
// the record is damaged.
bool read_carried_collection(const std::string& state_path, CarriedCollection& collection,
                             std::string& error);
// The lines of a collection record, as a committing save writes them.
std::string carried_collection_lines(const CarriedCollection& collection);

// --- The collection this run carries in its saves --------------------------------------------

// From now on every committing save of state_path carries the collection, which starts empty
// (the objects a loaded state carried are added with carry_collected, in their order).
void carry_collection(const std::string& state_path);
// Whether saves of this state file carry a collection.
bool carries_collection(const std::string& state_path);
// One object more in the collection (any thread; objects arrive one at a time).
void carry_collected(const CollectEntry& entry, const std::string& rule);
// The record the save being written carries: "" when no collection is carried.
std::string collection_lines_to_commit();
// Stops carrying (the end of a run, and tests).
void stop_carrying_collection();
