// SPDX-License-Identifier: MIT
// The preview: an object run forward generation by generation on an unbounded plane in a small
// window of its own, which says when it comes back to its first phase (its period) and how far it
// moved, and copies the shown generation as RLE.
#pragma once

#include <QString>

#include <string>

#include "files/pattern.h"
#include "files/pattern_step.h"

#include <vector>

class QDialog;

// The preview of one session of the window (AppContext::preview).
struct PreviewSession {
    // The pattern run on the plane.
    struct Run {
        RuleMap rule{};
        std::string rule_text;
        QString title;
        Pattern first;               // generation 0, trimmed
        std::vector<Pattern> kept;   // the last generations, the shown one last
        int generation = 0;          // of the shown one
        int period = 0;              // first generation back to generation 0's shape, 0: not yet
        int dx = 0, dy = 0;          // its move then
        int died_at = -1;            // first empty generation
        PatternBox seen{0, 0, 0, 0}; // the plane's box of every generation shown so far
    };
    Run run;
    // The preview window: a child of the frame window, null until first opened and once destroyed.
    QDialog* dialog = nullptr;
};

class QDialog;

// Opens (or reuses) the preview window with generation 0 of an object and its rule; the rule
// must not be B0 (refused with a box). `title` names what is previewed.
void open_preview(const Pattern& gen0, const RuleMap& rule, const std::string& rule_text,
                  const QString& title);
// View > Preview (F8): the object chosen in the found-object list, else the ON cells of the
// shown generation of the grid, with the search's rule (the settings' without a search).
void preview_shown_object();

// The preview window (object name "preview_window"), null before the first preview. Its keys:
// Space, `.` or Right a generation on; `,` or Left one back; Home back to generation 0; Enter
// runs and stops; Ctrl+C copies; Esc closes.
QDialog* preview_window();
int preview_generation();
// The shown generation, trimmed, at its place on the plane (generation 0's box starts at 0, 0).
Pattern preview_pattern();
// "Period 4, moved 1 right and 1 down: c/4 diagonal", or what is known so far.
QString preview_motion_text();
// The RLE the Copy button puts on the clipboard.
std::string preview_rle();
