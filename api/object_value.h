// SPDX-License-Identifier: MIT
// Inside the library: an object the files layer captured, as the public FoundObject, for the
// box search's objects and the ship search's alike.
#pragma once

#include "api/quorvex.h"
#include "files/object_output.h"

namespace quorvex {

// Everything but the number and the generations, which the caller fills.
void describe_captured(const CapturedObject& captured, FoundObject& object);

} // namespace quorvex
