#!/usr/bin/env bash
# What a commit costs in one build against another, side by side: the
# club's books (bench/honest/make_books.py, without photos) committed into
# by script_commits_bench of each build in turn, a short run and a long one,
# so that the start-up drops out. Prints each round's milliseconds a commit,
# wall and, where perf is installed, CPU (every thread and process of the
# run, the script process's too), and the median ratio of the second build
# to the first (goal <= 1.10). On a busy machine run more rounds.
#   bench/script/compare.sh [--instructions] BEFORE_BUILD AFTER_BUILD [ROUNDS]
# --instructions counts instructions instead (valgrind's callgrind, which a
# busy machine does not disturb), of the bench and of the script process it
# starts (bench/lib/instructions.sh): one round of 10 and 210 commits each,
# the instructions a commit and their ratio (goal <= 1.05). The counts
# repeat within about 0.1 M a commit (what the programs do while waiting
# for each other, and where the allocator tidies its heap, follow the
# clock). Under callgrind the bench raises the scripts' limits, so that
# every commit runs all its calculations.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
instructions=0
if [ "${1:-}" = --instructions ]; then
    instructions=1
    shift
fi
before=${1:?the build to compare against}
after=${2:?the build measured}
rounds=${3:-5}
short=200
long=1200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$top/bench/honest/make_books.py" "$work/books" --photos 0 >/dev/null

if [ "$instructions" = 1 ]; then
    command -v valgrind >/dev/null || { echo "commit: --instructions needs valgrind" >&2; exit 1; }
    # shellcheck source=bench/lib/instructions.sh
    . "$top/bench/lib/instructions.sh"
    # Instructions a commit of a build.
    per_commit_instructions() {
        local a b
        a=$(bench_instructions "$work/profiles" "$1/bin/script_commits_bench" "$work/books/form.pxt" 10 10)
        b=$(bench_instructions "$work/profiles" "$1/bin/script_commits_bench" "$work/books/form.pxt" 210 210)
        [ -n "$a" ] && [ -n "$b" ] || { echo "commit: callgrind gave no count for $1" >&2; exit 1; }
        echo $(((b - a) / 200))
    }
    was=$(per_commit_instructions "$before")
    is=$(per_commit_instructions "$after")
    awk -v w="$was" -v i="$is" 'BEGIN { printf "commit: %.1f -> %.1f M instructions a commit (both processes): ratio %.3f (goal <= 1.05)\n", w / 1e6, i / 1e6, i / w; exit (i / w <= 1.05) ? 0 : 1 }'
    exit $?
fi

# Wall and CPU milliseconds of one run: "wall cpu".
run() {
    local start end
    start=$(date +%s%N)
    if command -v perf >/dev/null; then
        perf stat -x, -e task-clock -o "$work/stat" "$1/bin/script_commits_bench" "$work/books/form.pxt" "$2" "$2" \
            >/dev/null 2>&1
    else
        echo "0,msec,task-clock" >"$work/stat"
        "$1/bin/script_commits_bench" "$work/books/form.pxt" "$2" "$2" >/dev/null 2>&1
    fi
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(grep task-clock "$work/stat" | cut -d, -f1)"
}

# Milliseconds a commit of a build: "wall cpu".
per_commit() {
    local a b
    read -r -a a <<<"$(run "$1" $short)"
    read -r -a b <<<"$(run "$1" $long)"
    awk -v w1="${a[0]}" -v c1="${a[1]}" -v w2="${b[0]}" -v c2="${b[1]}" -v n=$((long - short)) \
        'BEGIN { printf "%.2f %.2f\n", (w2 - w1) / n, (c2 - c1) / n }'
}

: >"$work/ratios"
for round in $(seq 1 "$rounds"); do
    read -r -a was <<<"$(per_commit "$before")"
    read -r -a is <<<"$(per_commit "$after")"
    printf 'round %d: wall %s -> %s ms, CPU %s -> %s ms a commit\n' "$round" "${was[0]}" "${is[0]}" "${was[1]}" "${is[1]}"
    awk -v w1="${was[0]}" -v w2="${is[0]}" -v c1="${was[1]}" -v c2="${is[1]}" \
        'BEGIN { printf "%.4f %.4f\n", w2 / w1, (c1 > 0) ? c2 / c1 : 0 }' >>"$work/ratios"
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'commit: median ratio wall %s, CPU %s (goal <= 1.10)\n' \
    "$(cut -d' ' -f1 "$work/ratios" | median)" "$(cut -d' ' -f2 "$work/ratios" | median)"
