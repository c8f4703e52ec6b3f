// SPDX-License-Identifier: MIT
// What the command-line tool does with each object besides writing it: --unique leaves out the
// objects seen before, --summary says what each one is, --collect keeps them for one pattern.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "files/object_info.h"
#include "files/rle.h"

// What a run keeps of the objects it wrote or left out (a member of the run's CliRun).
struct ObjectLog {
    bool unique = false;
    bool summary = false;
    std::string collect_file;
    SeenSet seen;
    int left_out = 0;
    std::vector<CollectEntry> collected;
    std::string rule;     // of the objects, for the collection's header
    bool started = false; // the run searched (note_search_started)
};

// Starts the run's log and installs the object output hooks that the options ask for (none when
// they ask for nothing); the hooks use this log until the next start. A run continued from a
// state (--load) with --collect starts its collection with the objects the state carries (and
// carries them on in its saves when it carries a collection, carry_collection). False after a
// message when the state's collection is damaged.
bool start_object_log(ObjectLog& log, const CliOptions& options);
// The run has begun to search (the log in use): from now on its end writes the --collect file.
// A run refused before it searched leaves the file as it was.
void note_search_started();
// Objects of this run left out as seen before.
int objects_left_out(const ObjectLog& log);
// Ends the run's log: the --unique closing line ("165 objects, 55 distinct") on standard error
// and the --collect file, written beside its name and renamed over it. False after a message
// when the collection could not be written.
bool finish_object_log(ObjectLog& log);
// Writes the --collect file (when asked for) with every object collected so far, as
// finish_object_log does: a run that finds more objects after its end (a hand-on of
// --split-rest) writes it again. False after a message.
bool write_collection(const ObjectLog& log);
// The same for the log in use (start_object_log): a split writes its collection before its
// finished list commits its objects, since a split whose list is finished is not run again.
bool write_collection_in_use();
