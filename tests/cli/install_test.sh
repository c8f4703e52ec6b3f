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

if [ $failures -ne 0 ]; then
    echo "install: $failures failed"
    exit 1
fi
echo "install: all passed"
