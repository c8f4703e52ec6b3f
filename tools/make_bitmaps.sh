#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds tools/make_bitmaps.cpp and redraws the dialog pictures in resources/bitmaps.
# Usage: tools/make_bitmaps.sh [scratch folder for the program, default build/make_bitmaps]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$root/build/make_bitmaps}
mkdir -p "$scratch" "$root/resources/bitmaps"
g++ -std=c++20 -O1 -Wall -Wextra -Werror -fPIC $(pkg-config --cflags Qt6Gui) \
    "$root/tools/make_bitmaps.cpp" $(pkg-config --libs Qt6Gui) -o "$scratch/make_bitmaps"
QT_QPA_PLATFORM=offscreen "$scratch/make_bitmaps" "$root/resources/bitmaps"
