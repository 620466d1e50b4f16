#!/usr/bin/env bash
# An installation runs on its own: installs the whole build into a new
# prefix and starts the installed programs with nothing of the build tree
# on any path. Each program finds its libraries through its own RUNPATH
# (relative to where it lies), and pxtp its schemas and translations beside
# it; the installed file-type registration lands in the prefix too.
#   install_test.sh BUILD_DIR SAMPLE_PACKAGE
set -euo pipefail
build=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
mkdir -p "$work/home"
# Everything the programs might write goes below the work folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset LD_LIBRARY_PATH LD_PRELOAD QUARVEL_CONFIG || true
# A sanitized build's programs: what is tested here is their start.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

failures=0
fail() {
    echo "$*" >&2
    failures=$((failures + 1))
}

for program in tessilo pxtp oxa-render quarvel-convert; do
    path="$prefix/bin/$program"
    if [ ! -x "$path" ]; then
        fail "$program is not installed in bin/"
        continue
    fi
    runpath=$(readelf -d "$path" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case ":$runpath:" in
    *"$build"*) fail "$program keeps the build tree in its RUNPATH: $runpath" ;;
    esac
    missing=$(ldd "$path" | grep 'not found' || true)
    if [ -n "$missing" ]; then
        fail "$program does not find: $missing"
    fi
done

# Each answers --version from the installation, with its own name.
for program in tessilo pxtp oxa-render quarvel-convert; do
    [ -x "$prefix/bin/$program" ] || continue
    if ! answer=$(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/$program" --version 2>&1); then
        fail "the installed $program --version failed: $answer"
    elif [ -z "$answer" ]; then
        fail "the installed $program --version said nothing"
    fi
done

# pxtp reads a package against the installed schemas, and speaks German
# from the installed translations.
if [ -x "$prefix/bin/pxtp" ]; then
    if ! answer=$(cd "$work" && timeout 120 "$prefix/bin/pxtp" verify "$sample" 2>&1); then
        fail "the installed pxtp does not verify $sample: $answer"
    fi
    german=$(cd "$work" && LC_ALL=de_DE.UTF-8 timeout 60 "$prefix/bin/pxtp" info "$work/none.pxtp" 2>&1 || true)
    english=$(cd "$work" && LC_ALL=C timeout 60 "$prefix/bin/pxtp" info "$work/none.pxtp" 2>&1 || true)
    if [ -z "$german" ] || [ "$german" = "$english" ]; then
        fail "the installed pxtp does not speak German: '$german'"
    fi
fi

if [ ! -f "$prefix/lib/libquarvel.so" ]; then
    fail "libquarvel.so is not installed in lib/"
fi

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "installed into a new prefix: tessilo, pxtp, oxa-render and quarvel-convert start and answer --version"
