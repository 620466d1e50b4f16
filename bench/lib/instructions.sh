# shellcheck shell=bash
# Instructions a command costs, counted by valgrind's callgrind (which a
# busy machine does not disturb), of the command and of every process it
# starts (the program's script process among them): each process writes a
# profile of its own, and the figure is their sum. A process killed before
# its profile was written would leave its instructions out: the count then
# fails rather than come out short.
#   bench_instructions FOLDER COMMAND [ARG...]
# prints the sum (nothing, with a message on standard error, when a count
# failed); FOLDER (emptied first) keeps the profiles, one a process, for
# callgrind_annotate.
bench_instructions() {
    local folder=$1 profile total
    shift
    rm -rf "$folder"
    mkdir -p "$folder"
    timeout 3600 valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$folder/callgrind.out.%p" "$@" \
        >/dev/null 2>"$folder/valgrind.log" || true
    total=0
    for profile in "$folder"/callgrind.out.*; do
        if [ ! -s "$profile" ] || ! grep -q '^summary:' "$profile"; then
            echo "instructions: a process of '$*' left no profile ($profile)" >&2
            return 0
        fi
        total=$((total + $(sed -n 's/^summary: *//p' "$profile")))
    done
    [ "$total" -gt 0 ] && echo "$total"
    return 0
}
