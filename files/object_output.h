// Appending found objects (and partial results) to the output file.
#pragma once

// Objects appended since the search was prepared or loaded.
extern int objects_written;

struct Search;

// Appends the search's current cells as one object to the named file ("." is the standard
// output); false after a message when it could not be written (true when nothing was asked).
bool write_object(Search& s, const char16_t* file_name);
