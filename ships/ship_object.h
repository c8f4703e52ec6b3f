// SPDX-License-Identifier: MIT
// A ship the row-by-row search found, as the object every front end writes or hands on: its
// phases over one window, classified, with its rule, census and islands. One place, so that the
// tool's outputs and the library's objects say the same of a ship.
#pragma once

#include "engine/rules.h"
#include "files/object_output.h"
#include "ships/ship_search.h"

// The ship's phases, each over the window of every phase's rows and the question's width (the
// first row of the window is the top of the highest phase), classified as the object the search
// found, under the rule of the question; `rule` gives the texts ("rule", "namespace").
CapturedObject ship_object(const FoundShip& ship, const ShipQuestion& q, const RuleRecord& rule);

// What a search that ended proved, in the words the tool closes with: "No spaceship of speed
// c/5, width 13 and odd symmetry exists at any length.", "Search completed: 3 ships of ...", the
// memory it ran out of; "" for an outcome that proves nothing (a search stopped, or one for the
// first ship that found it: the ship is the answer).
std::string ship_conclusion(const ShipQuestion& q, const ShipProgress& progress,
                            ShipOutcome outcome);
