// SPDX-License-Identifier: MIT
// Appending found objects (and partial results) to the output file: in this program's text
// blocks, or (settings.output_format) as RLE, plaintext or JSON lines that say what the object is.
#pragma once

#include <string>
#include <vector>

#include "engine/error.h"
#include "files/object_info.h"
#include "files/pattern.h"

// Objects appended since the search was prepared or loaded.
extern int objects_written;

// The current cells of the search as one object.
struct CapturedObject {
    std::vector<Pattern> generations; // each generation over one window (unknown cells unknown)
    Pattern gen0;                     // generation 0 trimmed to its cells
    bool classified = false;          // info says what the object is
    ObjectInfo info;
    std::string not_classified;       // why not, when it is not: unknown cells, not periodic, ...
    std::string rule;                 // the rule as the RLE header writes it, "B3/S23"
    std::string census_rule;          // the namespace of its apgcode, "b3s23" (rule_census_name)
    std::vector<std::string> islands; // apgcodes of its islands when it has several apart (for
                                      // JSON lines only, the one format that says them)
};

struct Search;

// Reads the search's current cells into an object, classified when generation 0 is complete;
// the error "Bad cell state" (ERROR_CELL_STATE) when a cell has a state no cell may have. The
// islands are split only for an output in JSON lines.
Error capture_object(Search& s, CapturedObject& object);
// The same, with the islands split (or not) whatever the output format: the library's objects
// always say them.
Error capture_object(Search& s, CapturedObject& object, bool with_islands);
// Splits a classified object into its islands (CapturedObject::islands), as a JSON line names
// them; the rule is the one it was classified under.
void find_islands(CapturedObject& object, const RuleMap& rule);
// Generation 0 as the "rle" field of a JSON line writes it: header with the rule, and data.
std::string object_rle(const CapturedObject& object);

// Installed by a front end that wants to see the objects (the command-line tool's --unique,
// --summary and --collect); both may be null.
struct ObjectOutputHooks {
    bool (*should_write)(const CapturedObject& object) = nullptr; // false: left out, not written
    void (*written)(const CapturedObject& object) = nullptr;      // after it was written
};
extern ObjectOutputHooks object_output_hooks;

// Appends the search's current cells as one object to the named file ("." is the standard
// output) in the format of its settings.output_format, counting it in objects_written; the error
// when it could not be written (none when nothing was asked, or the should_write hook left the
// object out, and then objects_written stays). Shows nothing: the caller says where it went.
Error write_object(Search& s, const std::string& file_name);

// The object in a format other than OUTPUT_TEXT, as write_object appends it (a picture format: a
// picture of the object alone, "" if it cannot be drawn; an output file holds one picture of
// every object instead).
std::string object_text(const CapturedObject& object, int format, bool all_generations);
