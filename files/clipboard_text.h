// SPDX-License-Identifier: MIT
// The text the Copy command puts on the clipboard: the shown generation as '*' and '.'.
#pragma once

#include <string>

struct RuleRecord;

// "#P 0 0", the rule line of the searched rule (null: no search exists), then one line per row,
// CR LF line ends; UTF-8 (in fact ASCII).
std::string clipboard_text(const RuleRecord* searched_rule);
