// SPDX-License-Identifier: MIT
// The Copy command: the shown generation as text on the system clipboard.
#pragma once

void copy_to_clipboard();
