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

// Exit status of --status when a piece is not finished, and of --merge when it refuses one.
constexpr int EXIT_UNFINISHED = 3;

// Both return the exit status.
int run_status_mode(int argc, char** argv);
int run_merge_mode(int argc, char** argv);

// The list --split writes beside its pieces: where the split run's own objects went (when it wrote
// them to a file) and every piece. False after a message.
bool write_piece_list(const std::string& list_path, const std::string& split_output,
                      long long split_output_bytes, const std::vector<std::string>& pieces);
