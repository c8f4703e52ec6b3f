// SPDX-License-Identifier: MIT
// What the window's pattern commands and found-object list read from the search: a found object
// as plain data and the rule as a pattern file writes it. The one place that reads the cells for
// them, so that nothing above control touches the engine's search state.
#pragma once

#include <string>
#include <vector>

#include "files/object_info.h"
#include "files/pattern.h"
#include "files/pattern_step.h"

// A found object, copied from the cells while the search thread holds them at the object; another
// thread may then classify and show it without touching the search.
struct FoundObject {
    int number = 0; // its number since Prepare (1 for the first)
    int rows = 0;   // the search area it was found in
    int cols = 0;
    std::vector<Pattern> phases; // generations 0..period-1, each cropped to the box of every
                                 // generation's cells that are not OFF, at its area position
    RuleMap rule{};              // the rule the search was prepared with
    std::string rule_text;       // the same as "B3/S23"
    std::string census_rule;     // the namespace of its apgcode, as "b3s23" (rule_census_name)
    ObjectHints hints;           // the search's period and translation transform
};

struct Search;

// The object the search's cells hold now (the caller holds the cells: the search thread at an
// object, or the GUI thread while no thread runs).
FoundObject capture_found_object(Search& s);

// The rule as a pattern file's header writes it ("B3/S23"): the rule the search was built with
// while a search exists, else the rule text of the settings; "" when that text is no rule.
std::string rule_text_for_patterns(bool search_exists);
