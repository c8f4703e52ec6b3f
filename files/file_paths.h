// SPDX-License-Identifier: MIT
// The files the program writes. A save (a state file, a collection) replaces a regular file
// through a new file beside it, and refuses anything else at the name; an output is opened to
// append without waiting for a reader; and two names can be told apart from two spellings of one
// file.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// What a save of `name` replaces: the name itself, or the file its symbolic links lead to (the
// links stay links).
std::string save_target(const std::string& name);

// Why a save to `name` cannot go ahead ("it is a FIFO", "its folder does not exist", ...), or
// empty when it can. What is at the name must be a regular file or nothing, and its folder must
// take new files. With probe the save's temporary is created and removed again, which finds what
// only trying tells (a read-only file system, a name the file system does not take).
std::string save_refusal(const std::string& name, bool probe);

// The name of the temporary a save of target writes first, beside it: the target's name with
// ".XXXXXX" (for mkstemp), the name shortened to fit the folder's limit on names when it is long.
std::string temporary_name_for(const std::string& target);

enum ReplaceOutcome {
    REPLACE_DONE,    // the file was written and renamed over the old one
    REPLACE_NOTHING, // write returned false: nothing was written, the old file is untouched
    REPLACE_FAILED,  // error says why; the old file is untouched
};
// Writes a new file beside the save target of `name` through write(out, context), which replaces
// the old file only once it is complete and on disk: a crash or a full disk while writing never
// costs the previous file. error gets the message to show after REPLACE_FAILED.
ReplaceOutcome replace_file(const std::string& name, bool (*write)(FILE* out, void* context),
                            void* context, std::string& error);
// replace_file with text as the whole new file.
ReplaceOutcome replace_file_with_text(const std::string& name, const std::string& text,
                                      std::string& error);

// Opens `name` to append to, creating it; never waits (a FIFO without a reader is refused, not
// waited for). Null with error set when it cannot be opened. A FIFO is opened once and held open
// while the program runs, as a shell's redirection would: its reader sees the end of the stream
// when the last writer closes it, which must not happen between two objects.
FILE* open_for_append(const std::string& name, std::string& error);
// Closes what open_for_append opened (a FIFO held open is only flushed); false when a write
// failed.
bool close_appended(FILE* out);

// Tells whether two names are one file: the same file when both exist (whatever links and
// spellings lead to it), else the same place once the folders are resolved.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string place; // the resolved path, when the file does not exist
};
FileIdentity file_identity(const std::string& name);
// The identity of an open descriptor (standard output sent to a file); exists is false when it
// is not a regular file.
FileIdentity descriptor_identity(int fd);
bool same_file(const FileIdentity& a, const FileIdentity& b);
