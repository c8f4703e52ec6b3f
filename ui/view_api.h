// SPDX-License-Identifier: MIT
// What the dialogs and commands need from the grid view and the toolbar.
#pragma once

// Recomputes the view's centre and parity fields from row_count and col_count.
void recompute_view_centre();
// Scroll bars, viewport origin; clamp the scroll offsets first when clamp is set.
void update_view_layout(bool invalidate, bool clamp);
// Shows view_gen on the toolbar's label and generation scroll bar.
void show_generation();
// Steps the shown generation with wrap-around.
void step_generation(int step);
