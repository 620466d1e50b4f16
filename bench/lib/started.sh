# shellcheck shell=bash
# The programs a benchmark script starts in the background (an X server, a
# window manager, the program measured, its probes), ended with the run.
# A script sources this file, names each program it starts
# (bench_started+=($!)) and calls bench_end_started from its EXIT trap: each
# is ended and waited for whatever status it ends with (a program ended by
# SIGTERM ends with 143, which under set -e would otherwise end the trap
# there, with that status and the rest left running), so that the run's own
# status stays the one it ended with.
bench_started=()
bench_end_started() {
    local pid
    for pid in "${bench_started[@]}"; do
        if kill "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
        fi
    done
    bench_started=()
}
