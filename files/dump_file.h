// SPDX-License-Identifier: MIT
// The state dump file: a complete text snapshot of a search that can be loaded and continued.
// Nothing here shows anything: what went wrong comes back as an Error for the caller to show.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/error.h"

// The version written: every state is sealed by a checksum line after its end line. States of the
// version before it have none; they still load, with a note.
constexpr int DUMP_VERSION = 103;
constexpr int UNSEALED_DUMP_VERSION = 102;
// The version of a state whose box is larger than earlier versions allowed (more than
// CLASSIC_ROWS rows, CLASSIC_COLS columns, CLASSIC_GENS generations or a move of more than
// CLASSIC_SHIFT): the same lines, sealed, but versions that knew only the classic box refuse it
// by its version line. A state of a classic box is still written as DUMP_VERSION, byte for byte.
constexpr int LARGE_BOX_DUMP_VERSION = 104;
// The version a state of these settings is written as.
int dump_version_for(const struct SearchSettings& settings, const struct DerivedSettings& derived);

struct SettingInfo;
// The parameter line of a state: this many whole numbers, each setting at a fixed position.
constexpr int PARAM_COUNT = 43;
// The setting at a position of the parameter line; nullptr for the two slots that earlier
// versions kept free (written as 0; what a file has there is read and not used).
const SettingInfo* parameter_setting(int position);
// The position of the named setting on the parameter line; -1 when the line does not hold it.
int parameter_position(std::string_view name);

// Asks the user for a file name to save to (installed by the window); true when one was chosen.
// The name it is given is settings.state_file_name, which it may change.
extern bool (*choose_save_file)(std::string& name);

struct Search;
struct Cell;
struct SearchSettings;

// Writes the search's state to file_name; the error (ERROR_FILE_WRITE) when it failed.
Error write_dump(Search& s, const std::string& file_name);
// The same to a file chosen with choose_save_file (ERROR_NOT_WRITTEN when none was).
Error write_dump_chosen(Search& s);
// Writes a state file through write(out, context) into a new file of its own beside file_name,
// which replaces the old file only once it is complete and on disk. The error when it failed,
// or ERROR_NOT_WRITTEN, with the old file untouched, when write returned false (nothing to
// write).
Error write_state_file(const std::string& file_name, bool (*write)(FILE* out, void* context),
                       void* context);
// Loads the named state file into a fresh record (its settings the edited ones, its state
// cleared); on an error the record is to be thrown away. unsealed, when given, says whether the
// file was of the unsealed version (read without a check: the caller says so, unsealed_note).
Error read_dump(Search& s, const std::string& file_name, bool* unsealed = nullptr);
// The note that a state file has no seal: it loads, unchecked.
std::string unsealed_note(std::string_view file_name);
// Writes the search's state as text to an open file, sealed: one piece of a multi-piece state
// file.
void write_dump_text(Search& s, FILE* out);
// Where a load began to replay the recorded cells: the entries the grid had set, how many of
// them were propagated, and the search position then.
struct TrailBase {
    int entries = -1;
    int checked = 0;
    Cell* position = nullptr;
};
// Loads the state that starts at byte offset of the file (a piece of a multi-piece state file),
// on line first_line, into a fresh record, as read_dump does (and returns what went wrong as it
// does). base, when given, gets where the replay of the recorded cells began.
Error read_dump_at(Search& s, const std::string& file_name, long offset, TrailBase* base = nullptr,
                   int first_line = 1);
enum ReadAgain { READ_AGAIN_DONE, READ_AGAIN_OTHER_SEARCH, READ_AGAIN_FAILED };
// Loads the state at offset into a record that read_dump_at loaded with base from an earlier state
// of the same file. The pieces of one split have the same parameters, rule and grid: for such a
// state only its recorded cells are read, replayed over the grid as a full load replays them,
// without setting the search up again (which is most of a load). READ_AGAIN_OTHER_SEARCH: the
// state is not of the record's search (or not readable as one) and the record is unchanged;
// load it with read_dump_at. READ_AGAIN_FAILED: the record is to be thrown away, and error (when
// given) says why.
ReadAgain read_dump_again_at(Search& s, const std::string& file_name, long offset,
                             const TrailBase& base, int first_line = 1, Error* error = nullptr);
// True when the file holds a whole state: a regular file whose first state runs from its version
// line to its end line and, when it is of the sealed version, matches its checksum. Only such a
// file is a piece that --split --force may replace.
bool is_state_file(const std::string& file_name);
// True when the state file is of the unsealed version. The readers of pieces do not say so (they
// would once for each piece): their caller does, with unsealed_note.
bool state_file_unsealed(const std::string& file_name);
