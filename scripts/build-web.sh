#!/usr/bin/env bash
# Builds the web edition into build/web/: the core and the command-line tool's
# commands compiled to WebAssembly with Debian's emscripten, the page's bindings,
# and the page's own files (web/). The folder can be put on any static host.
#
# Installs what it needs when missing: Debian's emscripten (apt-get), the
# page's npm packages (web/package-lock.json), and libspng and zlib built for
# WebAssembly from Debian's own source packages (kept in build/wasm-deps/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/wasm-deps
export NODE_PATH=/usr/share/nodejs # emscripten's optimiser needs Debian's node-acorn

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missing=()
for p in emscripten cmake ninja-build npm dpkg-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm comes with NodeSource's nodejs where that is installed.
if [[ " ${missing[*]-} " == *" npm "* ]] && command -v npm >/dev/null; then
    missing=("${missing[@]/npm/}")
fi
if [ -n "${missing[*]-}" ]; then
    echo "Installing: ${missing[*]}" >&2
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends ${missing[*]} >&2
fi

# libspng and zlib for WebAssembly, from Debian's source packages (Debian has
# them for the machine's own architecture only).
if [ ! -f "$deps/lib/libspng.a" ]; then
    rm -rf "$deps" && mkdir -p "$deps/src/lists/partial" "$deps/lib" "$deps/include"
    (
        cd "$deps/src"
        echo "deb-src http://deb.debian.org/debian bookworm main" >sources.list
        apt=(apt-get -qq -o Dir::Etc::SourceList="$deps/src/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$deps/src/lists" -o Debug::NoDropPrivs=true)
        "${apt[@]}" update
        "${apt[@]}" source --download-only libspng zlib 2>/dev/null
        for dsc in libspng_*.dsc zlib_*.dsc; do dpkg-source --no-check -x "$dsc" >/dev/null; done
        z=$(echo zlib-*/) s=$(echo libspng-*/)
        zsrc=(adler32 crc32 deflate inffast inflate inftrees trees zutil compress uncompr)
        for f in "${zsrc[@]}"; do emcc -O2 -c "$z/$f.c" -o "z_$f.o"; done
        emar rcs "$deps/lib/libz.a" z_*.o
        emcc -O2 -DSPNG_STATIC -I"$z" -c "$s/spng/spng.c" -o spng.o
        emar rcs "$deps/lib/libspng.a" spng.o
        cp "$s/spng/spng.h" "$z/zlib.h" "$z/zconf.h" "$deps/include/"
    )
    mkdir -p "$deps/lib/pkgconfig"
    cat >"$deps/lib/pkgconfig/spng.pc" <<PC
Name: spng
Description: libspng built for WebAssembly
Version: 0.7.3
Libs: -L$deps/lib -lspng -lz
Cflags: -I$deps/include -DSPNG_STATIC
PC
fi

cmake --preset wasm >/dev/null
cmake --build --preset wasm

# The page: its own files, the npm libraries it uses, the module.
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
node web/tools/assemble.mjs build/wasm/web build/web
echo "Built the web edition in build/web/"
