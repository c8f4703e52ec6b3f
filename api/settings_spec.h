// SPDX-License-Identifier: MIT
// For the front ends of the tree (the window, the tool, the tests' driver), which keep what the
// user edits as SearchSettings and a drawn CellGrid: the same search as a public SearchSpec.
// Not part of the installed header: a program outside the tree builds its spec itself.
#pragma once

#include "api/quorvex.h"
#include "engine/settings.h"

// The spec of the search the settings and the grid describe: the box, motion, symmetry, rule,
// engine and the marks of the box's generations, and every integer setting the user may set
// that differs from its default, by name. Settings the front ends run themselves (output,
// intervals, stop on object) are not part of it; validate() says what the spec cannot take.
quorvex::SearchSpec spec_from_settings(const SearchSettings& settings, const CellGrid& grid,
                                       int threads = 1);
