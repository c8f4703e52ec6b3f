// SPDX-License-Identifier: MIT
// A report sink for tests: records every error, message, status and title text.
#pragma once

#include <string>
#include <vector>

struct RecordedReports {
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::vector<std::string> titles;
    int repaints = 0;
    void clear() { *this = RecordedReports{}; }
};
extern RecordedReports reports;

// Installs the recording sink and clears what it recorded.
void install_test_sink();
