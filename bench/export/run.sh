#!/usr/bin/env bash
# An export of a register of 20,000 records, as a person starts it: the
# loan-register sample with 20,000 records (make_register.py: numbers, dates
# and a calculated due date in every record) opened in Tessilo under a
# private X server (Xvfb, with openbox when it is installed), Record >
# Export Data chosen by the keyboard and a file name typed. First Ctrl+S
# saves the same register, the yardstick of the export: both write every
# value of every record, so a machine that saves slowly exports slowly too.
# Measured while the export runs: how long it takes and the CPU time of the
# program and the processes it started (its script process), the longest a
# window manager's ping stayed unanswered (answer_probe, a ping every 50 ms),
# and how often the main window's title changed (xprop -spy). Goals: the
# export's CPU time at most 15 times the save's, no ping unanswered longer
# than 500 ms (the progress window answers within half a second), no title
# change, every record written. Memory is read from the /proc status of the
# program and its script process, summed: their resident size before the
# export, the peak while the export runs (the peaks are reset as the export
# starts), the peak before it, and what stays resident once the export has
# ended and the program rests; the goal: what stays is at most 10 % (and
# 16 MiB) above what was resident before the export. A run that cannot
# go on says why and where, and ends with 1.
#   bench/export/run.sh [--records N] [--cores LIST] [BUILD_DIR]
#                       (default 20000 records, build/bench: a Release build
#                       with the benchmarks)
# --cores pins the program to those cores (taskset's list). Everything the
# program writes goes to the run's temporary folder (HOME and the XDG
# folders point there); nothing is measured without Xvfb, xdotool, xprop
# and wmctrl.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
records=20000 cores=""
while [ $# -gt 0 ]; do
    case "$1" in
    --records) records=${2:?--records needs a number}; shift ;;
    --cores) cores=${2:?--cores needs a list of cores}; shift ;;
    *) break ;;
    esac
    shift
done
build=${1:-"$top/build/bench"}
for tool in Xvfb xdotool xprop wmctrl; do
    if ! command -v "$tool" >/dev/null; then
        echo "export: no $tool installed, nothing measured"
        exit 0
    fi
done
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
if ! grep -q '^build answer_probe:' "$build/build.ninja" 2>/dev/null; then
    echo "export: the probe is not built here (no xcb library found), nothing measured"
    exit 0
fi
cmake --build "$build" --target tessilo pxtp answer_probe >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/exportbench-XXXXXX")
# shellcheck source=bench/lib/started.sh
. "$top/bench/lib/started.sh"
# Ends what the run started: the run's own status stays the one it ends
# with.
finish() {
    bench_end_started
    rm -rf "$work"
}
trap finish EXIT
# stop WHY: the run cannot go on.
stop() {
    echo "export: stopped: $*" >&2
    exit 1
}
# A command that fails where nothing expected it ends the run with a word.
trap 'echo "export: stopped: \"$BASH_COMMAND\" failed (status $?) at line $LINENO" >&2' ERR
mkdir -p -m 0700 "$work/home" "$work/config/Orvane" "$work/cache" "$work/data" "$work/run"
# The menus in English, whatever the first start would choose.
printf '[Setting]\nFillerStyle\\Filler_Language=1\n' >"$work/config/Orvane/PXT Rerori.ini"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

python3 "$top/bench/export/make_register.py" "$top/samples/loan-register" "$work/register" "$records"
"$build/bin/pxtp" pack "$work/register" "$work/register.pxtp" >/dev/null

# A display nobody uses, from :93 on.
display=93
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
bench_started+=($!)
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || stop "Xvfb did not start on :$display ($(tail -1 "$work/xvfb.log"))"
export DISPLAY=":$display"
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    bench_started+=($!)
    # The window manager is there once it lists the windows it manages.
    for _ in $(seq 100); do
        wmctrl -m >/dev/null 2>&1 && break
        sleep 0.1
    done
    wmctrl -m >/dev/null 2>&1 || stop "openbox did not start ($(tail -1 "$work/openbox.log"))"
fi

pin=()
[ -n "$cores" ] && pin=(taskset -c "$cores")
"${pin[@]}" "$build/bin/tessilo" "$work/register.pxtp" >"$work/tessilo.log" 2>&1 &
program=$!
bench_started+=("$program")
window=""
for _ in $(seq 600); do
    kill -0 "$program" 2>/dev/null || stop "the program ended before it showed its window (see its log: $(tail -1 "$work/tessilo.log"))"
    # No window manager yet, or no window: nothing listed, look again.
    window=$( (wmctrl -lp 2>/dev/null || true) | awk -v pid="$program" '$3 == pid && /register.pxtp/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || stop "no window of the program within a minute"
sleep 2
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5

# The program and every process it started (its script process), by pid.
tree() {
    local pid
    echo "$1"
    for pid in $(pgrep -P "$1" 2>/dev/null || true); do
        tree "$pid"
    done
}
# CPU ticks (user and system) of the program and of the processes it started,
# those they waited for included: the script process's work is the export's.
ticks() {
    local total=0 pid n
    for pid in $(tree "$program"); do
        n=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat" 2>/dev/null || true)
        total=$((total + ${n:-0}))
    done
    echo "$total"
}
# Waits until the program has used no CPU for half a second: its work is done.
settle() {
    local before after
    after=$(ticks)
    for _ in $(seq 240); do
        before=$after
        sleep 0.5
        kill -0 "$program" 2>/dev/null || stop "the program ended while it $1"
        after=$(ticks)
        [ "$after" = "$before" ] && return
    done
    stop "the program did not come to rest within two minutes after it $1"
}

# Ctrl+S of the same register: its CPU time from the key until the program
# is idle again (the save writes the file, then reads back what it wrote);
# the least of three saves, as the CPU time of one is read in ticks.
settle "opened the register"
saveTicks=""
for _ in 1 2 3; do
    saved=$(stat -c %i "$work/register.pxtp")
    saveTicksBefore=$(ticks)
    xdotool key ctrl+s
    for _ in $(seq 1200); do
        [ "$(stat -c %i "$work/register.pxtp")" != "$saved" ] && break
        kill -0 "$program" 2>/dev/null || stop "the program ended while it saved"
        sleep 0.05
    done
    [ "$(stat -c %i "$work/register.pxtp")" != "$saved" ] || stop "Ctrl+S wrote no file within a minute"
    settle "saved"
    ticksOfSave=$(($(ticks) - saveTicksBefore))
    if [ -z "$saveTicks" ] || [ "$ticksOfSave" -lt "$saveTicks" ]; then
        saveTicks=$ticksOfSave
    fi
done
[ "$saveTicks" -gt 0 ] || stop "the save took no CPU time the kernel counts"

xdotool key alt+r
sleep 0.7
xdotool key e
sleep 1.5
exported="$work/register-export.xml"
xdotool type --delay 10 "$exported"
sleep 0.5

# A field of the /proc status of the program and the processes it started,
# summed, in kB.
status() {
    local total=0 pid n
    for pid in $(tree "$program"); do
        n=$(awk -v field="$1:" '$1 == field { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        total=$((total + ${n:-0}))
    done
    echo "$total"
}
settle "was given the export's file name"
residentBefore=$(status VmRSS)
peakBefore=$(status VmHWM)
# The peak from here on is the export's (Linux resets it on "5").
for pid in $(tree "$program"); do
    echo 5 >"/proc/$pid/clear_refs" 2>/dev/null || true
done

xprop -spy -id "$window" _NET_WM_NAME >"$work/titles.txt" 2>/dev/null &
spy=$!
bench_started+=("$spy")
"$build/bin/answer_probe" --seconds 3600 "$program" >"$work/probe.txt" 2>&1 &
probe=$!
bench_started+=("$probe")
sleep 1
ticksBefore=$(ticks)
start=$(date +%s%N)
xdotool key Return
while [ ! -f "$exported" ] && kill -0 "$program" 2>/dev/null; do
    sleep 0.05
done
end=$(date +%s%N)
[ -f "$exported" ] || stop "the program ended before the export wrote its file (see its log: $(tail -1 "$work/tessilo.log"))"
ticksAfter=$(ticks)
settle "exported"
exportPeak=$(status VmHWM)
residentAfter=$(status VmRSS)
sleep 0.5
kill "$probe" 2>/dev/null || true
wait "$probe" 2>/dev/null || true
kill "$spy" 2>/dev/null || true
wait "$spy" 2>/dev/null || true

written=$(grep -c '<instance>' "$exported" || true)
seconds=$(python3 -c "print('%.1f' % (($end - $start) / 1e9))")
cpu=$(python3 -c "import os; print('%.1f' % (($ticksAfter - $ticksBefore) / os.sysconf('SC_CLK_TCK')))")
saveCpu=$(python3 -c "import os; print('%.2f' % ($saveTicks / os.sysconf('SC_CLK_TCK')))")
# The spy prints the title once as it starts; every line after is a change.
changes=$(($(grep -c . "$work/titles.txt" || true) - 1))
longest=$(sed -n 's/.*longest_ms=\([0-9-]*\).*/\1/p' "$work/probe.txt")
echo "export of $records records: ${seconds} s, ${cpu} s of CPU (the program's and its script process's)," \
    "$written records written"
echo "Ctrl+S of the same register: ${saveCpu} s of CPU (the program's and its script process's)"
echo "export: pings $(cat "$work/probe.txt")"
echo "export: memory: ${residentBefore} kB resident before, peak ${exportPeak} kB while exporting" \
    "(${peakBefore} kB before it), ${residentAfter} kB resident after it"
[ -n "$longest" ] || stop "the ping probe measured nothing ($(tail -1 "$work/probe.txt"))"
# A missed goal ends the run with 1; the lines above say which.
if ! python3 - "$longest" "$changes" "$written" "$records" "$((ticksAfter - ticksBefore))" "$saveTicks" \
    "$residentBefore" "$residentAfter" <<'PY'
import sys
longest, changes, written, records, exportTicks, saveTicks, residentBefore, residentAfter = (
    int(v) for v in sys.argv[1:])
ratio = exportTicks / saveTicks
print("export: CPU time against Ctrl+S of the same register: ratio %.2f (goal <= 15.0)" % ratio)
print("export: longest unanswered ping %d ms of 500: ratio %.2f (goal <= 1.0)" % (longest, longest / 500))
print("export: title changes %d: ratio %d (goal <= 0)" % (changes, changes))
# What stays after the export against what was resident before it.
kept = residentAfter / max(1, residentBefore)
keptOk = residentAfter <= max(residentBefore * 1.10, residentBefore + 16 * 1024)
print("export: resident after the export against before it: ratio %.2f (goal <= 1.10)" % kept)
if written != records:
    print("export: %d of %d records written" % (written, records), file=sys.stderr)
sys.exit(0 if ratio <= 15.0 and longest <= 500 and changes == 0 and written == records and keptOk else 1)
PY
then
    exit 1
fi
