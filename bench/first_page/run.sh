#!/usr/bin/env bash
# Times big packages to their first page against the small sample: Tessilo
# opening a package until its first page has been painted
# (TESSILO_QUIT_AFTER_FIRST_PAGE ends it there), for
#   - a package of about 50 MB (the sample's documents with 35 MB of stored
#     scans and 15 MB of deflated text attachments, as package_bench writes
#     it), and
#   - the sample with 5,000 instances in its data document (2.3 MB of data),
#   - the sample with 200 pages, each with a head and a body layout document
#     of its own (400 layout documents),
# each against samples/leave-request.pxtp (goal: at most 1.2 times as long),
# and the 50 MB package's peak memory against its size (goal: at most 1.5
# times). Runs on Qt's offscreen platform with private settings, cache and
# run-time folders; the figure is the median of nine paired runs.
#   bench/first_page/run.sh [--instructions] [BUILD_DIR]
#                       (default build/bench, a Release build with the
#                       benchmarks)
# --instructions counts instructions instead (valgrind's callgrind, one run
# each after a warm-up), which a busy machine does not disturb: the
# program's with those of the script process it starts
# (bench/lib/instructions.sh). The peak is the sum of both processes' peaks.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
instructions=0
if [ "${1:-}" = --instructions ]; then
    instructions=1
    shift
fi
build=${1:-"$top/build/bench"}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_SANITIZE=OFF \
    -DTESS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tessilo pxtp package_bench samples >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/firstpagebench-XXXXXX")
run=$(mktemp -d /dev/shm/firstpagebench-XXXXXX 2>/dev/null || echo "$work/run")
trap 'rm -rf "$work" "$run"' EXIT
mkdir -p -m 0700 "$run" "$work/config"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export TESSILO_QUIT_AFTER_FIRST_PAGE=1
# The program's own settings for the bench: under valgrind every piece of
# work runs some fifty times slower than the CPU limits it has are meant
# for, and a package refused for time would measure nothing. Raised far
# enough that no honest package here meets them, in every mode (the same
# program is counted and timed).
mkdir -p "$work/config/Orvane"
cat >"$work/config/Orvane/PXT Rerori.ini" <<'INI'
[Work]
MaxOpenMs=900000
MaxPageMs=900000

[Scripts]
MaxBusyMs=900000
INI
sample="$build/samples/leave-request.pxtp"
[ -f "$sample" ] || { echo "first page: no sample package at $sample" >&2; exit 1; }

"$build/bin/package_bench" --write "$work/big.pxtp" --megabytes 50 >/dev/null
"$build/bin/pxtp" unpack "$sample" "$work/unpacked" >/dev/null
# The sample's one instance, 5,000 times over with keys of their own.
python3 - "$work/unpacked/defaultData.xml" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
head, rest = text.split("<instance>", 1)
instance, tail = rest.split("</instance>", 1)
key = instance.split("<key>", 1)[1].split("</key>", 1)[0]
parts = [head]
for i in range(5000):
    parts.append("<instance>" + instance.replace(key, "A%05d" % i) + "</instance>\n\t")
parts.append(tail)
open(path, "w", encoding="utf-8").write("".join(parts))
PY
"$build/bin/pxtp" pack "$work/unpacked" "$work/instances.pxtp" >/dev/null
# The sample's page and 199 more, each page's two layout documents its own.
"$build/bin/pxtp" unpack "$sample" "$work/pages" >/dev/null
python3 - "$work/pages" <<'PY'
import os, shutil, sys
folder = sys.argv[1]
form = os.path.join(folder, "form.pxt")
text = open(form, encoding="utf-8").read()
pages = []
for n in range(2, 201):
    for part in ("head", "body"):
        shutil.copyfile(os.path.join(folder, "layouts", "leave_p1_%s.oxa" % part),
                        os.path.join(folder, "layouts", "leave_p%d_%s.oxa" % (n, part)))
    pages.append('<page id="p%d" title="Page %d" type="fixed" width="210" height="297" default-unit="mm">'
                 '<segment id="p%dhead" height="40" type="header"><overlay>layouts/leave_p%d_head.oxa</overlay>'
                 '</segment><segment id="p%dbody" height="160" type="body"><overlay>layouts/leave_p%d_body.oxa'
                 '</overlay></segment></page>\n' % (n, n, n, n, n, n))
open(form, "w", encoding="utf-8").write(text.replace("</form>", "".join(pages) + "</form>"))
PY
"$build/bin/pxtp" pack "$work/pages" "$work/pages.pxtp" >/dev/null

python3 - "$instructions" "$build/bin/tessilo" "$sample" "$work/big.pxtp" "$work/instances.pxtp" "$work/pages.pxtp" \
    "$work" "$top/bench/lib/instructions.sh" <<'PY'
import os, statistics, subprocess, sys, time

instructions, program, sample, big, instances, pages, work, instructions_sh = sys.argv[1] == "1", *sys.argv[2:]

def run(package):
    """Wall seconds to the first page."""
    start = time.monotonic()
    subprocess.run([program, package], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return time.monotonic() - start

def peak(package):
    """The run's peak resident bytes: the program's and its script
    process's peaks (VmHWM, read from /proc every 5 ms while they run, the
    last reading of each) summed."""
    process = subprocess.Popen([program, package], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peaks = {}

    def read(pid):
        try:
            with open("/proc/%d/status" % pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peaks[pid] = max(peaks.get(pid, 0), int(line.split()[1]) * 1024)
        except OSError:
            pass

    deadline = time.monotonic() + 60
    while process.poll() is None and time.monotonic() < deadline:
        try:
            with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as children:
                pids = [int(pid) for pid in children.read().split()]
        except OSError:
            pids = []
        for pid in [process.pid] + pids:
            read(pid)
        time.sleep(0.005)
    if process.poll() is None:
        process.kill()
        process.wait()
    return sum(peaks.values())

def count(package):
    """The instructions of the program and of the script process it starts
    (bench/lib/instructions.sh)."""
    out = subprocess.run(["bash", "-c", '. "$1"; shift; bench_instructions "$@"', "-", instructions_sh,
                          os.path.join(work, "profiles"), program, package], capture_output=True, text=True)
    if not out.stdout.strip():
        raise SystemExit("first page: callgrind gave no count " + out.stderr.strip())
    return int(out.stdout)

missed = False
packages = (big, instances, pages)
for package in (sample,) + packages:
    run(package)  # warm-up: the script engine's cache, the file cache
names = {big: "the 50 MB package", instances: "the package of 5,000 instances", pages: "the package of 200 pages"}
if instructions:
    theirs = count(sample)
    for package in packages:
        ours = count(package)
        ratio = ours / max(theirs, 1)
        missed |= ratio > 1.2
        print("first page of %s: %.1f M instructions, the sample %.1f M: ratio %.2f (goal <= 1.2)"
              % (names[package], ours / 1e6, theirs / 1e6, ratio))
else:
    times = {package: [] for package in (sample,) + packages}
    for _ in range(9):
        for package in (sample,) + packages:
            times[package].append(run(package))
    theirs = statistics.median(times[sample])
    for package in packages:
        ours = statistics.median(times[package])
        ratio = ours / max(theirs, 1e-9)
        missed |= ratio > 1.2
        print("first page of %s: %d ms, the sample %d ms: ratio %.2f (goal <= 1.2)"
              % (names[package], ours * 1000, theirs * 1000, ratio))
size = os.path.getsize(big)
held = peak(big)
multiple = held / size
missed |= multiple > 1.5
print("peak memory opening the 50 MB package (the program and its script process): %.1f MB = %.2f x the package size (target <= 1.5 x)"
      % (held / 1e6, multiple))
sys.exit(1 if missed else 0)
PY
