// SPDX-License-Identifier: MIT
// A report sink for tests: records every error, message, status and title text.
#pragma once

#include <string>
#include <vector>

struct RecordedReports {
    std::vector<std::u16string> errors;
    std::vector<std::u16string> messages;
    std::vector<std::u16string> statuses;
    std::vector<std::u16string> titles;
    int repaints = 0;
    void clear() { *this = RecordedReports{}; }
};
extern RecordedReports reports;

// Installs the recording sink and clears what it recorded.
void install_test_sink();
// UTF-8 view of a recorded text, for readable assertions.
std::string u8(const std::u16string& text);
