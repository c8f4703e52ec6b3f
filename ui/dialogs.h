// SPDX-License-Identifier: MIT
// The seven modal settings dialogs. Each reads and writes the settings directly on OK.
#pragma once

class QWidget;
struct ShipRequest;

void run_about_dialog(QWidget* owner);
void run_rows_dialog(QWidget* owner);
void run_period_dialog(QWidget* owner);
void run_symmetry_dialog(QWidget* owner);
void run_translation_dialog(QWidget* owner);
void run_search_settings_dialog(QWidget* owner);
void run_output_settings_dialog(QWidget* owner);
// Search > Search spaceships...: the question of a ship search; true and the request on OK. The
// fields are checked as typed with the command-line tool's rules and words, and remembered.
bool run_ship_search_dialog(QWidget* owner, ShipRequest& request);
