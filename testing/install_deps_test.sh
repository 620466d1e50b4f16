#!/usr/bin/env bash
# scripts/install-deps asks dpkg once for every package and installs only
# those that are missing, through sudo when not run as root. Runs a copy of
# it over a list of its own, with dpkg-query, apt-get, sudo, id and locale
# replaced by scripts in a private folder that record what they were asked.
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts/deps" "$work/bin" "$work/log"
cp "$src/scripts/install-deps" "$work/scripts/"
cat >"$work/scripts/deps/a.txt" <<'LIST'
# present, and a package installed for two architectures
zlib1g libc6 # a comment
gone
LIST
printf 'never-seen\nhalf\n' >"$work/scripts/deps/b.txt"

stub() {
    printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
# dpkg's answer: zlib1g and libc6 installed (libc6 for two architectures),
# "gone" removed with its configuration kept, "half" unpacked only,
# "never-seen" unknown.
stub dpkg-query "printf '%s\\n' \"\$*\" >>'$work/log/dpkg-query'
for p in \"\$@\"; do
  case \$p in
  zlib1g) echo 'zlib1g zlib1g:amd64 install ok installed' ;;
  libc6) echo 'libc6 libc6:amd64 install ok installed'; echo 'libc6 libc6:i386 install ok installed' ;;
  libc6:i386) echo 'libc6 libc6:i386 install ok installed' ;;
  gone) echo 'gone gone:amd64 deinstall ok config-files' ;;
  half) echo 'half half:amd64 install ok unpacked' ;;
  -*) ;;
  *) echo \"dpkg-query: no packages found matching \$p\" >&2; bad=1 ;;
  esac
done
exit \${bad:-0}"
stub apt-get "echo \"\$*\" >>'$work/log/apt-get'"
stub sudo "echo \"\$*\" >>'$work/log/sudo'; exec \"\$@\""
stub locale "echo de_DE.utf8"
stub id "echo \${FAKE_UID:-0}"

fail() {
    echo "install-deps: $*" >&2
    exit 1
}
run() {
    rm -f "$work/log/"*
    PATH="$work/bin:$PATH" bash "$work/scripts/install-deps" >"$work/out" 2>&1 || { cat "$work/out"; fail "failed"; }
}

run
[ "$(wc -l <"$work/log/dpkg-query")" = 1 ] || fail "dpkg-query ran $(wc -l <"$work/log/dpkg-query") times"
grep -q -- '-y -qq --no-install-recommends gone half never-seen$' "$work/log/apt-get" ||
    fail "installed: $(cat "$work/log/apt-get")"
[ ! -e "$work/log/sudo" ] || fail "used sudo as root"

FAKE_UID=1000 run
grep -q '^apt-get install .* gone half never-seen$' "$work/log/sudo" || fail "not through sudo: $(cat "$work/log/sudo" 2>&1)"

# Everything present: apt is not touched.
printf 'zlib1g\nlibc6:i386\n' >"$work/scripts/deps/b.txt"
sed -i 's/^gone$//' "$work/scripts/deps/a.txt"
run
[ ! -e "$work/log/apt-get" ] || fail "apt-get ran with everything present: $(cat "$work/log/apt-get")"
grep -q 'all 3 packages present' "$work/out" || fail "said: $(cat "$work/out")"
echo "one query, only the missing packages installed"
