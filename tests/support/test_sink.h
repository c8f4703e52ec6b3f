// SPDX-License-Identifier: MIT
// A report sink for tests: records every error, message, status and title text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/report.h"

struct RecordedReports {
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::vector<std::string> titles;
    int repaints = 0;
    void clear() { *this = RecordedReports{}; }
};
extern RecordedReports reports;

// The recording sink: every text into `reports`. A test derives from it to do more at a report.
class RecordingSink : public ReportSink {
  public:
    void error(std::string_view t) override;
    void message(std::string_view t) override;
    void status(std::string_view t) override;
    void title(std::string_view t) override;
    void repaint(bool erase) override;
};

// Installs the recording sink and clears what it recorded.
void install_test_sink();
