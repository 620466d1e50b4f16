#!/usr/bin/env bash
# A clerk's long day in the script layer: writes the club's books
# (bench/honest/make_books.py, without photos) to a temporary folder and
# commits 5,000 times into one amount with every calculation
# (script_commits_bench): CPU a commit at the end against the start (goal
# <= 1.5), peak memory growth (goal < 50 MiB), no script paused and every
# total right.
#   bench/script/run.sh [BUILD_DIR]   (default build/bench)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-"$top/build/bench"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$top/bench/honest/make_books.py" "$work/books" --photos 0 >/dev/null
"$build/bin/script_commits_bench" "$work/books/form.pxt" 5000 500
