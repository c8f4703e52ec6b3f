// SPDX-License-Identifier: MIT
// What a search in pieces has come to, and its objects in one file:
//   quorvex-cli --status [--json] FILE...     each piece fresh, running (where), stopped or
//                                             finished, with the totals
//   quorvex-cli --merge OUT [--partial] [--format F] FILE...
//                                             the objects of the pieces and of the split run, each
//                                             distinct object once
// FILE is a state file or the list a split writes beside its pieces (PREFIX.pieces).
#pragma once

#include <string>
#include <vector>

#include "files/committed_output.h"

// Exit status of --status when a piece is not finished, and of --merge when it refuses one.
constexpr int EXIT_UNFINISHED = 3;

// Both return the exit status.
int run_status_mode(int argc, char** argv);
int run_merge_mode(int argc, char** argv);

// What the objects of a split are, which its list records for --merge of a list that names no
// piece (a split that ended the whole search while splitting).
struct SplitSearch {
    int period = 1;
    int rotation = 0;
    int flip = 0;
    std::string rule;
};

// The list --split writes beside its pieces: where the split run's own objects went (when it wrote
// them to a file) and every piece. False after a message.
// began and ended (given together, or neither) record that output where the split began and
// ended, so that a later split of the prefix can cut the objects it wrote away again.
// calculations (when 0 or more): those of the split run and of the runs of the state it split,
// which --status adds to the pieces' own. search (when given): what the objects are.
bool write_piece_list(const std::string& list_path, const std::string& split_output,
                      long long split_output_bytes, const std::vector<std::string>& pieces,
                      const OutputRecord* began = nullptr, const OutputRecord* ended = nullptr,
                      long long calculations = -1, const SplitSearch* search = nullptr);
// What the finished list at list_path records of the split's output: false when it is no
// finished list or records no output. began and ended are set when it records both (lists of
// earlier versions record only the output's length at the end: has_range false).
bool read_finished_split_output(const std::string& list_path, std::string& output, bool& has_range,
                                OutputRecord& began, OutputRecord& ended);

// While a split runs, its list says so ("splitting") and records the split's output as it was
// at the start (none when the objects go nowhere that can be cut back): a split that failed or
// was killed leaves that list, which --status and --merge refuse and the next split of the
// prefix resumes from. False after a message.
// The first line of every list.
std::string piece_list_heading();
bool write_unfinished_piece_list(const std::string& list_path, const OutputRecord* start);
// Reads the list at list_path: unfinished when it is the list of a split under way (or one that
// never finished), with the output it recorded. False when there is no such list.
bool read_unfinished_piece_list(const std::string& list_path, std::vector<OutputRecord>& start);
