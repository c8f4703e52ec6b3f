// The state dump file: a complete text snapshot of a search that can be loaded and continued.
#pragma once

constexpr int DUMP_VERSION = 102;

// Asks the user for a file name to save to (installed by the window); true when one was chosen.
// The name buffer is settings.state_file_name.
extern bool (*choose_save_file)(char16_t* name, int capacity);

// Writes the state to file_name, or, when it is null, to a file chosen with choose_save_file;
// false after a message when it failed (or, without a message, when no file was chosen).
bool write_dump(const char16_t* file_name);
// Loads settings.state_file_name into a new search; false after a message.
bool read_dump();
