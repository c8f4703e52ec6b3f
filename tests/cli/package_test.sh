#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of a build and looks inside it as Debian's tools would: the licence
# and changelog where the policy puts them, man pages compressed, the changelog's version the
# package's own; and every source file of the tree carries its licence line.
#   package_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -u
source=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Source files without an SPDX line among their first two lines (a script's first is its #!).
while IFS= read -r -d '' file; do
    head -n 2 "$file" | grep -q 'SPDX-License-Identifier: MIT' || fail "no SPDX line: ${file#"$source"/}"
done < <(find "$source" -path "$source/build" -prune -o -path "$source/.git" -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.lua' -o -name '*.py' \
    -o -name CMakeLists.txt -o -name Makefile \) -print0)
grep -q '^MIT License' "$source/LICENSE" || fail "no MIT LICENSE file"

(cd "$build" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/quorvex_*.deb 2> /dev/null | head -n 1)
if [ -z "$deb" ]; then
    fail "no package written"
else
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents.txt"
    for path in /usr/share/doc/quorvex/copyright /usr/share/doc/quorvex/changelog.gz \
        /usr/share/man/man1/quorvex-cli.1.gz /usr/share/quorvex/golly/quorvex.lua; do
        grep -qx "$path" "$work/contents.txt" || fail "the package has no $path"
    done
    if grep -q '^QRV_BUILD_UI:BOOL=ON' "$build/CMakeCache.txt"; then
        grep -qx /usr/share/man/man1/quorvex.1.gz "$work/contents.txt" ||
            fail "the package has no man page for quorvex"
    fi
    grep -q '^/usr/lib/.*libquorvex\.so\.0$' "$work/contents.txt" ||
        fail "the package has no libquorvex.so.0"
    grep -qx /usr/include/quorvex/quorvex.h "$work/contents.txt" ||
        fail "the package has no /usr/include/quorvex/quorvex.h"
    grep '/man/.*\.[0-9]$' "$work/contents.txt" && fail "an uncompressed man page"
    mkdir -p "$work/root" && dpkg-deb -x "$deb" "$work/root"
    for page in "$work"/root/usr/share/man/man1/*.gz; do
        gzip -t "$page" || fail "$(basename "$page") is not whole"
        # groff's warnings (a bad request, a missing font) go to standard error.
        MANWIDTH=80 man --warnings -l "$page" > /dev/null 2> "$work/man.err"
        [ -s "$work/man.err" ] && fail "$(basename "$page"): $(cat "$work/man.err")"
    done
    # The Python module where Debian's python3 looks, importable from the package's files alone.
    if grep -q '^QRV_BUILD_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
        grep -qx /usr/lib/python3/dist-packages/quorvex/__init__.py "$work/contents.txt" ||
            fail "the package has no /usr/lib/python3/dist-packages/quorvex"
        grep -q '^/usr/lib/python3/dist-packages/quorvex/_quorvex\.cpython-.*\.so$' "$work/contents.txt" ||
            fail "the package has no quorvex/_quorvex extension"
        (cd "$work" && PYTHONPATH=$work/root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import quorvex
print(len(quorvex.Search(rows=5, cols=5, period=4, dx=1, dy=1).run().objects))') \
            > "$work/python.txt" 2>&1
        grep -qx 20 "$work/python.txt" || fail "the packaged module: $(tail -n 3 "$work/python.txt")"
        dpkg-deb -f "$deb" Recommends | grep -q 'python3 (>= ' ||
            fail "the package does not recommend the python3 it was built for"
    fi
    zcat "$work/root/usr/share/doc/quorvex/changelog.gz" > "$work/changelog"
    changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
    package_version=$(dpkg-deb -f "$deb" Version)
    [ "$changelog_version" = "$package_version" ] ||
        fail "the changelog is at $changelog_version, the package at $package_version"
    grep -q '^License: MIT' "$work/root/usr/share/doc/quorvex/copyright" ||
        fail "the copyright file names no licence"
fi

if [ $failures -ne 0 ]; then
    echo "package: $failures failed"
    exit 1
fi
echo "package: all passed"
