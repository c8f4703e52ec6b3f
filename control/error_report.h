// SPDX-License-Identifier: MIT
// Where control hands on what went wrong in the engine and the files layer: to the report sink,
// whose front end (the window's boxes, the tool's standard error) shows it.
#pragma once

#include <string>

#include "engine/error.h"

struct Search;

// Shows an error through the report sink: a refusal of what was asked (Error::is_refusal) as an
// error box, what a file, the marks or the cells held as a message box; an error without a
// message (no file was chosen, a read that failed without more to say) shows nothing.
void report_error_value(const Error& error);
// The same, true when there was no error.
[[nodiscard]] bool reported_ok(const Error& error);

// Appends the record's cells as one object to the named file (write_object); after a write to a
// file the status line says so with the count ("“found.txt” written (3)"). False after the
// error was reported.
bool write_object_reported(Search& s, const std::string& file_name);
