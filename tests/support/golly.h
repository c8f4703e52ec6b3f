// SPDX-License-Identifier: MIT
// bgolly, the batch-mode Golly, as an outside checker of the test stepper: it runs a pattern
// under a rule text and the result is read back cell for cell.
#pragma once

#include <string>

#include "tests/support/life.h"

// True when bgolly can be run.
bool golly_available();
// The cells after `generations` generations of `cells` under `rule` as Golly runs it, in the
// coordinates of `cells`. False with `error` when bgolly refuses the rule or fails.
bool golly_run(const CellSet& cells, const std::string& rule, int generations, CellSet& out,
               std::string& error);
// The map of a rule as Golly runs it: every one of the 512 neighbourhoods for one generation.
bool golly_map(const std::string& rule, NeighbourhoodMap& next, std::string& error);
// Both at once: the map of a rule as Golly runs it and the rule text Golly writes for it.
bool golly_read(const std::string& rule, NeighbourhoodMap& next, std::string& canonical,
                std::string& error);
// The rule text Golly writes for `rule` (its canonical form); false when Golly refuses it.
bool golly_rule_text(const std::string& rule, std::string& canonical, std::string& error);
