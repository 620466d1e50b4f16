#!/usr/bin/env bash
# install_test.sh BUILD SOURCE CC [FLAGS...]: installs Quarvel's component
# into a new prefix, builds the C client against the installed header and
# library alone (C11, pedantic, warnings as errors) and runs it on a layout,
# checks that quarvel/oxa.h is the only header installed, and checks that the header, the version script and the library's dynamic
# symbols name the same seventeen exports.
set -euo pipefail
build=$1
source=$2
cc=$3
shift 3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --component quarvel >/dev/null
lib=$(ls "$prefix"/lib*/libquarvel.so)
headers=$(cd "$prefix/include" && find . -type f | sort)
if [ "$headers" != "./quarvel/oxa.h" ]; then
    echo "the install ships other headers than quarvel/oxa.h:" $headers >&2
    exit 1
fi

"$cc" -std=c11 -pedantic -Wall -Wextra -Werror "$@" -I"$prefix/include" \
    "$source/render/include/quarvel/oxa_client.c" -L"$(dirname "$lib")" -lquarvel \
    -Wl,-rpath,"$(dirname "$lib")" -o "$prefix/oxa_client"

cat >"$prefix/layout.oxa" <<'LAYOUT'
<?xml version="1.0"?>
<!DOCTYPE s-oxa SYSTEM "s-oxa.dtd">
<s-oxa><page id="1"/><page id="2" size="100,100"/></s-oxa>
LAYOUT
answer=$("$prefix/oxa_client" "$prefix/layout.oxa")
if [ "$answer" != "pages 2" ]; then
    echo "the client answered '$answer', not 'pages 2'" >&2
    exit 1
fi

header=$(grep -o 'OXA_EXPORT [^(]*OXA_[A-Za-z]*(' "$prefix/include/quarvel/oxa.h" | grep -o 'OXA_[A-Za-z]*(' | tr -d '(' | sort)
script=$(grep -o 'OXA_[A-Za-z]*;' "$source/render/quarvel.map" | tr -d ';' | sort)
symbols=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
if [ "$(echo "$header" | wc -l)" -ne 20 ]; then
    echo "the header declares $(echo "$header" | wc -l) exports, not 20" >&2
    exit 1
fi
if [ "$header" != "$script" ] || [ "$header" != "$symbols" ]; then
    echo "header, version script and library differ:" >&2
    diff <(echo "$header") <(echo "$script") >&2 || true
    diff <(echo "$header") <(echo "$symbols") >&2 || true
    exit 1
fi
echo "installed: 20 exports in header, version script and library; the C client read 2 pages"
