#!/usr/bin/env bash
# Opens hostile form packages and measures what each costs: Tessilo's peak
# memory, and the longest its window left a window manager's ping
# unanswered (answer_probe pings it every 50 ms and moves the pointer over
# it every two seconds, so that help texts show). Each package is the
# leave-request sample with one hostile part, made by make_cases.py:
# endless init scripts, a 1 GiB string kept (and one searched, which makes
# it whole), strings split into 2^28 elements and joined into 256 MiB, a
# typed array of 2 GiB filled, 2.4 GiB of WebAssembly memory (the engine has WebAssembly
# switched off), a form of 16 MiB of empty elements (past the node budget:
# it does not open), data documents of 16 MiB of 1,450,000 empty records
# and of 300,000 records of one value, 50,000 fields, 4,999 fields each
# validated with a backtracking pattern on one value of 40 a's and an X, a
# calculation endless on two runs of three, a layout repeated 5 million times,
# polygons of a million and of 65,536 points, two million boxes, three and
# six 10,000 x 10,000 pictures, one 8000 x 8000 colour picture on the
# layout, in an image field, in both and on both layouts of the page, a
# black-and-white one of thin lines on the layout, progressive JPEGs of
# 9984 x 9984 with 500 scans of nothing in one and in three image fields
# and one of 20000 x 20000 with 20 scans, sixteen of 2040 x 2040 with 500
# scans on the layout, help texts with huge
# icons, 2,000
# bitmaps and 8 MiB of text, endless EPS pictures and endless PostScript
# pictures whose size a text asks, a PDF417 symbol of 1,500 characters over
# 20,000 cells (and over 2,000 cells in each of forty layouts of a page),
# twenty layouts of turned 4000 x 4000 pictures, one and two labels of 16
# MiB of text, twenty layouts of one filled box drawn 100,000 times in
# place (alone, and under four endless EPS pictures that keep the window
# waiting for their conversions, and under a head layout of three of the
# progressive JPEG bombs), a 64 x 64 PNG after 990 compressed text chunks
# that would inflate to 7.9 GB (in an image field and on the layout), and
# eight 8000 x 8000 PNGs in image fields, registers saved by Ctrl+S (twelve
# records of 2,000,000 letters, and 300 records under a key of 2,001
# elements), an opening script of a second before a page whose draw takes
# as long, and a calculation whose value's toString never ends (typing left
# in a field when SIGTERM comes), forty text fields whose record values are a
# million letters each (alone, and named by the pictures of 600 image fields),
# each committed four times, a value holding twenty empty elements named by
# 9,900,000 letters each, record values of 50, 120 (also cut into 58 by
# empty comments) and 240 million letters, five records of 22 million and
# 24 of 10 million letters, a start tag of 999 prefixed attributes below
# 250 x 999 namespace declarations, calculations of 1 and 3 MB of honest
# code, and a calculation's JSON.parse of five
# million nested arrays and of an object of a million keys, its
# JSON.stringify of 3,000,000 entries, its Math.floor of 20 million digits, its match of a
# string of 800,000 alternatives, a pattern of 60 dots folded over all of
# Unicode (made in one run and used late in the next, and as a literal used
# late in its run), and a Function of 15,000 spread arrays made in one run
# and called late in the next, "X1" typed into a field whose check message holds
# 8,000,000 letters or 300,000 lines (shown in a box and spoken) and beside a
# help text of 8,000,000 letters, and calculations that throw errors of
# 500,000 lines and 100,000 letters; the plain sample is the reference row.
# The CPU column is the user and system time of the program and of every
# process it started (its script process among them). Each runs for
# --seconds (default 25) under a private X server (Xvfb, with openbox when
# it is installed); then the peaks (VmHWM) and what the program keeps
# resident (VmRSS) are read and SIGTERM sent, and the time until the program
# has ended is told (SIGKILL after 10 s, and the table says so). The peak
# column is the largest sum of the peaks of the program and the processes it
# started that lived at once (sampled while it runs), the program peak column
# the program's alone. The slow column is the share of pings answered after
# more than 500 ms. The helpers column is the largest resident memory of the
# processes it started, together. Goal
# for every case: no ping unanswered longer than 1500 ms, at most 10 % of
# pings answered after 500 ms, a peak of at most 700 MiB and an end within
# 2 s of SIGTERM; the status is 1 when a case misses any (or shows no
# window), else 0 (also when no Xvfb or no xcb library is installed: then
# nothing is measured). A busy machine lengthens the stalls: run it on a
# quiet one.
#   bench/hostile/run.sh [--seconds N] [--keep] [--cores LIST] [BUILD_DIR [CASE...]]
#                       (default build/bench, a Release build with the
#                       benchmarks; the cases are make_cases.py's names)
# --keep leaves the run's folder (packages, logs) in place and names it.
# --cores pins the program to those cores (taskset's list, "3" for one), as
# a small virtual machine or container runs it.
# A case driven after it opens (a save of its large records) gets its keys
# from xdotool (make_cases.py names them and when), and a case that needs
# settings of its own (a check's message in a box) its settings file. Everything the program writes goes to the run's temporary folder (HOME
# and the XDG folders point there).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=25 keep=0 cores=""
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift ;;
    --keep) keep=1 ;;
    --cores) cores=${2:?--cores needs a list of cores}; shift ;;
    *) break ;;
    esac
    shift
done
build=${1:-"$top/build/bench"}
[ $# -gt 0 ] && shift
if ! command -v Xvfb >/dev/null; then
    echo "hostile: no Xvfb installed, nothing measured"
    exit 0
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tessilo pxtp samples >/dev/null
if ! grep -q '^build answer_probe:' "$build/build.ninja" 2>/dev/null; then
    echo "hostile: the probe is not built here (no xcb library found), nothing measured"
    exit 0
fi
cmake --build "$build" --target answer_probe >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/hostilebench-XXXXXX")
# shellcheck source=bench/lib/started.sh
. "$top/bench/lib/started.sh"
# Ends what the run started and takes its folder away (unless --keep): the
# run's own status stays the one it ends with.
finish() {
    bench_end_started
    if [ "$keep" = 1 ]; then
        echo "hostile: the run's folder is $work" >&2
    else
        rm -rf "$work"
    fi
}
trap finish EXIT
mkdir -p -m 0700 "$work/home" "$work/config" "$work/cache" "$work/data" "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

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
export DISPLAY=":$display"
manager=none
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    bench_started+=($!)
    manager=openbox
    sleep 1
fi

sample="$build/samples/leave-request.pxtp"
[ -f "$sample" ] || { echo "hostile: no sample package at $sample" >&2; exit 1; }
cases=()
while read -r name keys; do
    "$build/bin/pxtp" pack "$work/cases/$name" "$work/$name.pxtp" >/dev/null
    rm -rf "${work:?}/cases/$name"
    [ -f "$work/cases/$name.ini" ] && mv "$work/cases/$name.ini" "$work/$name.ini"
    cases+=("$name=$keys")
done < <(python3 "$top/bench/hostile/make_cases.py" "$top/samples/leave-request" "$work/cases" "$@")

python3 - "$build/bin/tessilo" "$build/bin/answer_probe" "$seconds" "$work" "$manager" "$cores" "$sample" "${cases[@]}" <<'PY'
import ctypes, errno, os, shutil, signal, subprocess, sys, threading, time

program, probe, seconds, work, manager, cores, sample, *cases = sys.argv[1:]
MAX_MS, MAX_MIB, MAX_SLOW, MAX_TERM_MS, KILL_AFTER = 1500, 700, 0.10, 2000, 10.0

# The processes the program starts (its script process) come to this one
# when they outlive it, so that their CPU time is read as they end.
PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def descendants(pid):
    """The process's children and theirs, from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its in parents.items():
            if its == parent:
                found.append(child)
                frontier.append(child)
    return found


def reap(pid, timeout):
    """(exit status, resource usage) once the child has ended within the
    timeout (0 only looks), else None."""
    deadline = time.monotonic() + timeout
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            return status, usage
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.01)


def reap_orphans(pids, timeout):
    """The CPU seconds of those of `pids` that outlived the program (they
    are this process's children now), once each has ended (SIGKILL after
    the timeout)."""
    cpu = 0.0
    deadline = time.monotonic() + timeout
    for pid in pids:
        while True:
            try:
                done, _, usage = os.wait4(pid, os.WNOHANG)
            except ChildProcessError:
                break  # the program waited for it: its time is the program's
            if done:
                cpu += usage.ru_utime + usage.ru_stime
                break
            if time.monotonic() >= deadline:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
                deadline = time.monotonic() + 5
            time.sleep(0.01)
    return cpu


def drive(keys, child, started):
    """Sends each "SECONDS:KEYS" of keys (xdotool's key names) to the
    focused window that many seconds after the start, while the program
    runs."""
    for step in keys.split():
        at, names = step.split(":", 1)
        while time.monotonic() < started + float(at):
            if child.poll() is not None:
                return
            time.sleep(0.05)
        subprocess.run(["xdotool", "key", names], check=False)


def measure(name, package, keys):
    log = open(os.path.join(work, name + ".log"), "wb")
    # The case's own settings, where make_cases.py gave it some; the others
    # run with none.
    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "Orvane", "PXT Rerori.ini")
    if os.path.exists(settings):
        os.remove(settings)
    if os.path.exists(os.path.join(work, name + ".ini")):
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        shutil.copyfile(os.path.join(work, name + ".ini"), settings)
    command = (["taskset", "-c", cores] if cores else []) + [program, package]
    started = time.monotonic()
    child = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    watcher = subprocess.Popen([probe, "--seconds", seconds, "--hover", str(child.pid)], stdout=subprocess.PIPE,
                               text=True)
    driver = threading.Thread(target=drive, args=(keys, child, started), daemon=True)
    driver.start()
    # The helpers it starts (its script process, a picture's interpreter):
    # their largest resident set together, sampled while it runs; and the
    # largest sum of the peaks of the program and the helpers alive at once.
    helpers = 0
    both = 0
    seen = set()
    while watcher.poll() is None:
        tree = descendants(child.pid)
        seen.update(tree)
        helpers = max(helpers, sum(status_kib(p, "VmRSS") or 0 for p in tree))
        both = max(both, sum(status_kib(p, "VmHWM") or 0 for p in [child.pid] + tree))
        time.sleep(0.25)
    figures = dict(item.split("=") for item in watcher.stdout.read().split())
    tree = descendants(child.pid)
    seen.update(tree)
    peak = status_kib(child.pid, "VmHWM")
    if peak is not None:
        both = max(both, peak + sum(status_kib(p, "VmHWM") or 0 for p in tree))
    # What it still holds at the end: a refused or finished piece of work
    # gives back what it took.
    resident = status_kib(child.pid, "VmRSS")
    ended = reap(child.pid, 0)
    alone = ended is not None
    killed = False
    term_ms = None
    if not alone:
        start = time.monotonic()
        os.kill(child.pid, signal.SIGTERM)
        ended = reap(child.pid, KILL_AFTER)
        if ended is None:
            os.kill(child.pid, signal.SIGKILL)
            killed = True
            ended = reap(child.pid, 60)
        term_ms = (time.monotonic() - start) * 1000
    status, usage = ended
    child.returncode = status  # reaped here, not by Popen
    if peak is None:
        # It ended before the end of the run: the peak it reached, as its
        # parent is told.
        peak = usage.ru_maxrss
    both = max(both, peak)
    # The CPU time of the program and of every process it started: those it
    # waited for are in its own account, the others are read as they end.
    cpu = usage.ru_utime + usage.ru_stime + reap_orphans(sorted(seen), KILL_AFTER)
    return {
        "size": os.path.getsize(package),
        "peak": both / 1024,
        "program": peak / 1024,
        "resident": resident / 1024 if resident is not None else None,
        "helpers": helpers / 1024,
        "window": int(figures.get("window_ms", -1)),
        "longest": int(figures.get("longest_ms", -1)),
        "slow": int(figures.get("slow", 0)) / max(1, int(figures.get("pings", 0))),
        "cpu": cpu,
        "term": term_ms,
        "killed": killed,
        "alone": os.waitstatus_to_exitcode(status) if alone else None,
    }


rows = [("sample", sample, "")] + [(name, os.path.join(work, name + ".pxtp"), keys)
                                   for name, keys in (case.split("=", 1) for case in cases)]
results = []
for name, package, keys in rows:
    results.append((name, measure(name, package, keys)))
    print("hostile: %s done" % name, file=sys.stderr)


def size_text(n):
    return "%d B" % n if n < 10240 else "%d KiB" % (n // 1024) if n < 10 << 20 else "%d MiB" % (n >> 20)


print("%d s per package on Xvfb (window manager: %s%s); goal: longest unanswered <= %d ms, at most %d %% of pings "
      "answered after 500 ms, peak <= %d MiB" % (int(float(seconds)), manager, ", cores " + cores if cores else "",
                                                 MAX_MS, MAX_SLOW * 100, MAX_MIB))
header = ("case", "package", "peak MiB", "program peak MiB", "resident MiB", "helpers MiB", "CPU s", "window ms",
          "longest unanswered ms", "slow %", "SIGTERM to exit ms", "verdict")
table, missed = [], []
for name, r in results:
    misses = []
    if r["window"] < 0:
        misses.append("no window")
    elif r["longest"] > MAX_MS:
        misses.append("unanswered")
    if r["slow"] > MAX_SLOW:
        misses.append("slow")
    if r["killed"] or (r["term"] is not None and r["term"] > MAX_TERM_MS):
        misses.append("SIGTERM")
    if r["peak"] is None or r["peak"] > MAX_MIB:
        misses.append("memory")
    if r["alone"] is not None:
        exit_text = "ended by itself (status %d)" % r["alone"]
    elif r["killed"]:
        exit_text = "SIGKILL after %d" % (KILL_AFTER * 1000)
    else:
        exit_text = "%d" % r["term"]
    if misses:
        missed.append(name)
    table.append((name, size_text(r["size"]), "%.0f" % r["peak"] if r["peak"] else "?",
                  "%.0f" % r["program"] if r["program"] else "?", "%.0f" % r["resident"] if r["resident"] is not None else "-", "%.0f" % r["helpers"],
                  "%.1f" % r["cpu"], str(r["window"]), str(r["longest"]), "%.0f" % (r["slow"] * 100), exit_text,
                  "MISSED: " + ", ".join(misses) if misses else "met"))
widths = [max(len(row[i]) for row in table + [header]) for i in range(len(header))]
for row in [header] + table:
    print("  ".join(cell.ljust(width) if i in (0, 11) else cell.rjust(width)
                    for i, (cell, width) in enumerate(zip(row, widths))).rstrip())
measured = [(name, r) for name, r in results if r["longest"] >= 0]
if measured:
    worst, r = max(measured, key=lambda item: item[1]["longest"])
    print("hostile packages: longest unanswered %d ms (%s) / %d ms: ratio %.2f (goal <= 1.0)"
          % (r["longest"], worst, MAX_MS, r["longest"] / MAX_MS))
held = [(name, r) for name, r in results if r["peak"]]
if held:
    worst, r = max(held, key=lambda item: item[1]["peak"])
    print("hostile packages: largest peak %.0f MiB (%s) / %d MiB: ratio %.2f (goal <= 1.0)"
          % (r["peak"], worst, MAX_MIB, r["peak"] / MAX_MIB))
if missed:
    print("cases that miss the goal: " + ", ".join(missed))
sys.exit(1 if missed else 0)
PY
