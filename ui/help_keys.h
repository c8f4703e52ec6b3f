// SPDX-License-Identifier: MIT
// Help > Keys and mouse: every key and mouse action in one table, generated from the tables the
// commands and the grid's keys are bound from, and a legend of what the cells look like.
#pragma once

class QDialog;
class QWidget;

// The dialog (object name "keys_dialog"): a table "keys_table" (keys or mouse, where it is in
// the menu, what it does) and a legend "cell_legend" with one sample of each cell value at 16
// pixels and below 8 pixels (labels "legend_<value>_large" and "legend_<value>_small").
QDialog* create_keys_dialog(QWidget* owner);
void run_keys_dialog(QWidget* owner);
