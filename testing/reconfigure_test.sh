#!/usr/bin/env bash
# A second configure of an unchanged tree changes no command line, so the
# build after it has nothing to do. Configures the tree twice into a private
# folder and compares every command ninja would run (compiles, links, custom
# steps); a difference is what made every later build compile again.
#   reconfigure_test.sh SOURCE_DIR [CMAKE]
set -euo pipefail
src=$1
cmake_bin=${2:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
configure() {
    "$cmake_bin" -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESS_BUILD_TESTS=ON -DTESS_BUILD_BENCH=ON >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; exit 1; }
    ninja -C "$work/build" -t commands | sort >"$1"
}
configure "$work/first"
configure "$work/second"
if ! diff -u "$work/first" "$work/second" >"$work/diff"; then
    echo "a second configure changed $(grep -c '^+[^+]' "$work/diff") command lines, for example:"
    grep '^[-+][^-+]' "$work/diff" | head -4 | cut -c1-400
    exit 1
fi
echo "both configures give the same $(wc -l <"$work/first") commands"
