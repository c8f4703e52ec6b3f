// The state dump file: a complete text snapshot of a search that can be loaded and continued.
#pragma once

constexpr int DUMP_VERSION = 102;

// Asks the user for a file name to save to (installed by the window); true when one was chosen.
// The name buffer is settings.state_file_name.
extern bool (*choose_save_file)(char16_t* name, int capacity);

struct Search;

// Writes the search's state to file_name, or, when it is null, to a file chosen with
// choose_save_file; false after a message when it failed (or, without a message, when no file
// was chosen).
bool write_dump(Search& s, const char16_t* file_name);
// Loads the named state file into a fresh record (its settings the edited ones, its state
// cleared); false after a message, and then the record is to be thrown away.
bool read_dump(Search& s, const char16_t* file_name);
