// SPDX-License-Identifier: MIT
// What went wrong, as a value. The engine and the files layer return an Error and show nothing;
// control hands it on (report_error_value), and the front end shows it: the window as a box, the
// command-line tool on standard error, with the exit status it gives that kind of failure.
#pragma once

#include <string>
#include <utility>

// The kinds of failure. The first group refuses what was asked for (the window's "Error" box),
// the second, from ERROR_MARKS on, says what a file, the marks or the cells held (its "Message"
// box); new codes go into their group.
enum ErrorCode : unsigned char {
    ERROR_NONE = 0,
    ERROR_RULE,        // a rule text that is no rule, or a symmetry or transform the rule lacks
    ERROR_SETTINGS,    // sizes, period, shift or symmetry the set-up refuses
    ERROR_MARKS = 16,  // marks that contradict the rule or one another
    ERROR_CELL_STATE,  // a cell in a state no cell may have
    ERROR_FILE_OPEN,   // a file that cannot be opened, or is not a regular file
    ERROR_FILE_READ,   // reading failed, or a state file that cannot be read as one
    ERROR_FILE_WRITE,  // writing, syncing or replacing a file failed
    ERROR_MEMORY,      // no memory for the text of an object
    ERROR_NOT_WRITTEN, // nothing was written and nothing is to be said: no file was chosen, or
                       // there was nothing to write
};

struct Error {
    ErrorCode code = ERROR_NONE;
    std::string message; // in the users' words, as the box or standard error shows it

    bool ok() const { return code == ERROR_NONE; }
    bool failed() const { return code != ERROR_NONE; }
    // A refusal of what was asked (the "Error" box), rather than a report of what was found.
    bool is_refusal() const { return code != ERROR_NONE && code < ERROR_MARKS; }
};

inline Error make_error(ErrorCode code, std::string message) {
    return Error{code, std::move(message)};
}
