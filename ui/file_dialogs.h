// SPDX-License-Identifier: MIT
// The "Save state" and "Load state" file dialogs (non-native, so that tests can drive them).
#pragma once

#include <string>

// Shows the "Save state" dialog proposing name; true and the chosen name in name when accepted.
bool choose_save_file_dialog(std::string& name);
// Shows the "Load state" dialog; true and the chosen existing file in name when accepted.
bool choose_load_file_dialog(std::string& name);

// The dialog the Open state command asks; tests may put another chooser here.
extern bool (*choose_load_file)(std::string& name);
