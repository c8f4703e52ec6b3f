// SPDX-License-Identifier: MIT
// The seven modal settings dialogs. Each reads and writes the settings directly on OK.
#pragma once

class QWidget;

void run_about_dialog(QWidget* owner);
void run_rows_dialog(QWidget* owner);
void run_period_dialog(QWidget* owner);
void run_symmetry_dialog(QWidget* owner);
void run_translation_dialog(QWidget* owner);
void run_search_settings_dialog(QWidget* owner);
void run_output_settings_dialog(QWidget* owner);
