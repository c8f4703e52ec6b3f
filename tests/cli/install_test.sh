#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and runs the installed tool as a user would.
#   install_test.sh BUILD_DIR OBJECT_CHECK WORK_DIR
set -u
build=$1 check=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
cli=$prefix/bin/quorvex-cli
[ -x "$cli" ] || fail "no bin/quorvex-cli"
man_page=$prefix/share/man/man1/quorvex-cli.1.gz
[ -s "$man_page" ] || fail "no man page"
zcat "$man_page" | grep -q '^\.SH EXAMPLES' || fail "the man page has no examples"
[ -s "$prefix/share/quorvex/golly/quorvex.lua" ] || fail "no Golly script"
for doc in copyright changelog.gz; do
    [ -s "$prefix/share/doc/quorvex/$doc" ] || fail "no share/doc/quorvex/$doc"
done
if grep -q '^QRV_BUILD_UI:BOOL=ON' "$build/CMakeCache.txt"; then
    [ -x "$prefix/bin/quorvex" ] || fail "no bin/quorvex"
    zcat "$prefix/share/man/man1/quorvex.1.gz" | grep -q '^\.SH DRAWING' || fail "no window man page"
    [ -s "$prefix/share/applications/quorvex.desktop" ] || fail "no desktop file"
    [ -s "$prefix/share/icons/hicolor/32x32/apps/quorvex.png" ] || fail "no icon"
fi

# The installed tool: its version, and a small search whose object really is a glider.
"$cli" --version > "$work/version.txt" || fail "--version: exit status $?"
grep -q '^quorvex-cli [0-9]' "$work/version.txt" || fail "--version: $(cat "$work/version.txt")"
"$cli" --rows 5 --cols 5 --period 4 --dx 1 --dy 1 -o - > "$work/glider.txt" 2> "$work/glider.err" ||
    fail "installed search: exit status $?: $(cat "$work/glider.err")"
"$check" 1 1 4 "$work/glider.txt" > "$work/glider.shapes" || fail "installed search: not a glider"
[ "$(wc -l < "$work/glider.shapes")" -eq 1 ] || fail "installed search: not one object"

# The library and its header: a program outside the tree builds against them alone and finds
# the box's 20 gliders, each moving (1,1) every 4 generations.
lib=$(ls "$prefix"/lib*/libquorvex.so.0 "$prefix"/lib/*/libquorvex.so.0 2> /dev/null | head -n 1)
[ -n "$lib" ] || fail "no libquorvex.so.0"
[ -s "$prefix/include/quorvex/quorvex.h" ] || fail "no include/quorvex/quorvex.h"
if [ -n "$lib" ]; then
    libdir=$(dirname "$lib")
    source_dir=$(dirname "$0")
    sanitize=()
    [ -n "${QRV_TEST_SANITIZE:-}" ] && sanitize=("-fsanitize=$QRV_TEST_SANITIZE")
    if c++ -std=c++20 "${sanitize[@]}" -I"$prefix/include" "$source_dir/api_program.cpp" \
        -L"$libdir" -lquorvex -Wl,-rpath,"$libdir" -o "$work/api_program" \
        2> "$work/api_program.err"; then
        # The tool's state after ten objects: the program loads it and finds the other ten,
        # and its own state after ten objects is the same file.
        "$cli" --rows 5 --cols 5 --period 4 --dx 1 --dy 1 --all --max-objects 10 \
            --dump "$work/cli.qrd" -o /dev/null 2> /dev/null || fail "the tool's state: exit status $?"
        "$work/api_program" "$work/api.qrd" "$work/cli.qrd" > "$work/api_program.txt" ||
            fail "the API program: exit status $?"
        [ "$(grep -c '^xq4_153 spaceship (1,1)/4$' "$work/api_program.txt")" -eq 30 ] ||
            fail "the API program: $(head -c 300 "$work/api_program.txt")"
        grep -qx '20 objects' "$work/api_program.txt" || fail "the API program: no count"
        cmp -s "$work/cli.qrd" "$work/api.qrd" || fail "the API's state differs from the tool's"
    else
        fail "the API program does not build: $(head -c 600 "$work/api_program.err")"
    fi
fi

# The Python module, from the prefix alone: the system python3 imports it and finds the box's
# 20 gliders (the extension reaches the installed library through its RPATH).
if grep -q '^QRV_BUILD_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
    site=$prefix/lib/python3/dist-packages
    [ -s "$site/quorvex/__init__.py" ] || fail "no lib/python3/dist-packages/quorvex"
    ls "$site"/quorvex/_quorvex*.so > /dev/null 2>&1 || fail "no quorvex/_quorvex*.so"
    [ "$(ls "$prefix"/share/doc/quorvex/examples/python/*.py 2> /dev/null | wc -l)" -eq 3 ] ||
        fail "not three Python examples"
    (cd "$work" && PYTHONPATH=$site /usr/bin/python3 -c '
import sys, quorvex
assert quorvex.__file__.startswith(sys.argv[1]), quorvex.__file__
assert quorvex.__version__ == sys.argv[2], quorvex.__version__
ships = quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1).run().objects
print(len(ships), sorted({(o.apgcode, o.dx, o.dy, o.period) for o in ships}))
' "$site" "$(sed -n 's/^quorvex-cli //p' "$work/version.txt")") > "$work/python.txt" 2>&1 || fail "the installed module: $(tail -n 3 "$work/python.txt")"
    grep -qx "20 \[('xq4_153', 1, 1, 4)\]" "$work/python.txt" ||
        fail "the installed module: $(head -c 300 "$work/python.txt")"
fi

if [ $failures -ne 0 ]; then
    echo "install: $failures failed"
    exit 1
fi
echo "install: all passed"
