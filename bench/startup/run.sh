#!/usr/bin/env bash
# Times start-up to the first page shown: Tessilo opening the leave-request
# sample until its page has been painted (TESSILO_QUIT_AFTER_FIRST_PAGE ends
# it there), against a minimal Qt window showing an 800 x 1100 image until
# it has been painted (goal: at most 1.5 times as long). Both run on Qt's
# offscreen platform, with private settings, cache and run-time folders
# (the warm-up run writes the script engine's cache, as a user's first
# start does); the figure is the median of eleven paired runs. Run on demand:
#   bench/startup/run.sh [--instructions] [--faces N] [--add-fonts DIR]
#                       [BUILD_DIR]
#                       (default build/bench, a Release build with the
#                       benchmarks)
# --instructions counts instructions instead (valgrind's callgrind, one run
# each after the warm-up), which a busy machine does not disturb: Tessilo's
# with those of the script process it starts (bench/lib/instructions.sh).
# The wall time of a run covers both processes as it is. The fonts
# are the ones fontconfig lists; FONTCONFIG_FILE naming a configuration of
# another font set measures start-up with that one. --faces N measures with
# N of the installed font files (TrueType first), --add-fonts DIR with the
# installed fonts and those under DIR (e.g. an unpacked font package); both
# build a private configuration (the system's rules, private font folders
# and cache) in the run's temporary folder and fill its cache first.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
instructions=0 faces="" addfonts=""
while [ $# -gt 0 ]; do
    case "$1" in
    --instructions) instructions=1 ;;
    --faces) faces=${2:?--faces needs a number}; shift ;;
    --add-fonts) addfonts=$(cd "${2:?--add-fonts needs a folder}" && pwd); shift ;;
    *) break ;;
    esac
    shift
done
build=${1:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tessilo startup_reference samples >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/startupbench-XXXXXX")
# The run-time folder lives in memory, as a desktop session's does
# (/run/user/UID); the settings lie on disk.
run=$(mktemp -d /dev/shm/startupbench-XXXXXX 2>/dev/null || echo "$work/run")
trap 'rm -rf "$work" "$run"' EXIT
mkdir -p -m 0700 "$run" "$work/config"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
if [ -n "$faces" ] || [ -n "$addfonts" ]; then
    if [ -n "$faces" ]; then
        mkdir -p "$work/fonts"
        fc-list --format '%{file}\n' | sort -u | awk '{ print (/\/truetype\//) ? 0 : 1, $0 }' | sort -k1,1n -k2 |
            cut -d' ' -f2- | awk -v n="$faces" 'NR <= n' | while IFS= read -r f; do
            ln -s "$f" "$work/fonts/$(printf '%s' "$f" | tr / _)"
        done
        dirs="<dir>$work/fonts</dir>"
    else
        dirs="<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
    fi
    [ -z "$addfonts" ] || dirs="$dirs<dir>$addfonts</dir>"
    printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>%s<include ignore_missing="yes">/etc/fonts/conf.d</include><cachedir>%s</cachedir></fontconfig>\n' \
        "$dirs" "$work/fontcache" >"$work/fonts.conf"
    export FONTCONFIG_FILE="$work/fonts.conf"
    fc-cache >/dev/null
fi
sample="$build/samples/leave-request.pxtp"
[ -f "$sample" ] || { echo "startup: no sample package at $sample" >&2; exit 1; }

if [ "$instructions" = 1 ]; then
    command -v valgrind >/dev/null || { echo "startup: --instructions needs valgrind" >&2; exit 1; }
    # shellcheck source=bench/lib/instructions.sh
    . "$top/bench/lib/instructions.sh"
    count() { bench_instructions "$work/profiles" "$@"; }
    # Under valgrind every piece of work runs some fifty times slower than
    # the CPU limits it has are meant for: the program's own settings raise
    # them far enough that the sample meets none (as bench/first_page does).
    mkdir -p "$work/config/Orvane"
    printf '[Work]\nMaxOpenMs=900000\nMaxPageMs=900000\n\n[Scripts]\nMaxBusyMs=900000\n' \
        >"$work/config/Orvane/PXT Rerori.ini"
    # The reference does not read it.
    export TESSILO_QUIT_AFTER_FIRST_PAGE=1
    timeout 20 "$build/bin/tessilo" "$sample" >/dev/null 2>&1 || true
    ours=$(count "$build/bin/tessilo" "$sample")
    theirs=$(count "$build/bin/startup_reference")
    [ -n "$ours" ] && [ -n "$theirs" ] || { echo "startup: callgrind gave no count" >&2; exit 1; }
    python3 - "$ours" "$theirs" "$(fc-list | wc -l)" <<'PY'
import sys
o, t = int(sys.argv[1]), int(sys.argv[2])
print("start-up to the first page (%s fonts installed): Tessilo %.1f M instructions, minimal Qt window %.1f M: ratio %.2f (goal <= 1.5)"
      % (sys.argv[3], o / 1e6, t / 1e6, o / max(t, 1)))
sys.exit(0 if o / max(t, 1) <= 1.5 else 1)
PY
    exit $?
fi

millis() { local s; s=$(date +%s%N); timeout 20 "$@" >/dev/null 2>&1; echo $(( ($(date +%s%N) - s) / 1000000 )); }
ours=() theirs=()
# One warm-up each, then paired runs.
millis env TESSILO_QUIT_AFTER_FIRST_PAGE=1 "$build/bin/tessilo" "$sample" >/dev/null
millis "$build/bin/startup_reference" >/dev/null
for _ in $(seq 11); do
    ours+=("$(millis env TESSILO_QUIT_AFTER_FIRST_PAGE=1 "$build/bin/tessilo" "$sample")")
    theirs+=("$(millis "$build/bin/startup_reference")")
done
python3 - "${ours[*]}" "${theirs[*]}" "$(fc-list | wc -l)" <<'PY'
import statistics, sys
ours = [int(v) for v in sys.argv[1].split()]
theirs = [int(v) for v in sys.argv[2].split()]
o, t = statistics.median(ours), statistics.median(theirs)
print("start-up to the first page (%s fonts installed): Tessilo %d ms, minimal Qt window %d ms: ratio %.2f (goal <= 1.5)"
      % (sys.argv[3], o, t, o / max(t, 1)))
sys.exit(0 if o / max(t, 1) <= 1.5 else 1)
PY
