#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (does nothing when all is present), then
# fetches the source of Lua 5.3 into the build folder (once; nothing when it is there).
#   scripts/setup.sh           what the normal build and its tests need
#   scripts/setup.sh --fuzz    that, and clang with its libFuzzer and sanitizer runtimes, which
#                              only scripts/fuzz.sh uses (the normal build stays on g++)
#   scripts/setup.sh --bench   that, and redis-server, which only the side-by-side benchmark
#                              (bench/SideBySideBench.cpp) starts
#   scripts/setup.sh --lua-source DIR
#                              only the Lua source, into DIR/lua5.3 (CMake runs this when it
#                              configures a build folder that does not hold it yet)
#
# The control engine's scripts run on Lua 5.3 in its 32-bit configuration (32-bit integers,
# single-precision floats), as on the board. Debian ships Lua only in the 64-bit one, so the
# build compiles the library itself (cmake/DravikLua.cmake) from the upstream source that
# Debian's source package lua5.3 carries. That package is fetched with apt-get source through
# deb-src entries for the same archives and suites as the machine's own apt sources, in an apt
# state, cache and source list of the build folder's own: the machine's apt configuration, its
# package lists and its installed packages stay as they were, and the fetch needs no root.
# There is no fallback: without the source, setup stops and says what it tried.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

fail() {
    echo "setup: $*" >&2
    exit 1
}

# Writes deb-src entries for every apt source of the machine, in both of apt's forms, into the
# private configuration folder $1 (sources.list and sources.list.d/machine.sources).
derive_source_entries() {
    local etc="$1" list="" parts=""
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    mkdir -p "$etc/sources.list.d"
    : > "$etc/sources.list"
    : > "$etc/sources.list.d/machine.sources"
    local files=()
    [ -n "$list" ] && [ -f "$list" ] && files+=("$list")
    if [ -n "$parts" ] && [ -d "$parts" ]; then
        for f in "$parts"/*.list; do [ -f "$f" ] && files+=("$f"); done
    fi
    # One-line form: "deb [options] URI suite [component...]", also for deb-src lines.
    if [ ${#files[@]} -gt 0 ]; then
        awk '/^[ \t]*deb(-src)?[ \t]/ && $2 !~ /^cdrom:/ { sub(/^[ \t]*deb(-src)?/, "deb-src"); print }' \
            "${files[@]}" | sort -u > "$etc/sources.list"
    fi
    # deb822 form: every stanza whose Types name deb or deb-src, copied whole (a Signed-By key
    # given inline included) with the types replaced by deb-src; disabled stanzas are left out.
    if [ -n "$parts" ] && [ -d "$parts" ]; then
        for f in "$parts"/*.sources; do
            [ -f "$f" ] || continue
            awk '
                function flush() {
                    if (n > 0 && wanted && !disabled) {
                        for (i = 1; i <= n; i++) print lines[i]
                        print ""
                    }
                    n = 0; wanted = 0; disabled = 0
                }
                /^#/ { next }
                /^[ \t]*$/ { flush(); next }
                tolower($1) == "types:" {
                    for (i = 2; i <= NF; i++) if ($i == "deb" || $i == "deb-src") wanted = 1
                    lines[++n] = "Types: deb-src"
                    next
                }
                tolower($1) == "enabled:" && tolower($2) == "no" { disabled = 1 }
                tolower($1) == "uris:" && $2 ~ /^cdrom:/ { disabled = 1 }
                { lines[++n] = $0 }
                END { flush() }
            ' "$f" >> "$etc/sources.list.d/machine.sources"
        done
    fi
    if [ ! -s "$etc/sources.list" ] && [ ! -s "$etc/sources.list.d/machine.sources" ]; then
        fail "cannot fetch the source of Lua 5.3: the machine's apt configuration ($list, $parts/*.list, $parts/*.sources) names no Debian archive to take the source package lua5.3 from."
    fi
}

# Fetches Debian's source package lua5.3 and unpacks the upstream source it carries into
# $1/lua5.3, unless that is there already.
fetch_lua_source() {
    local build="$1"
    local target="$build/lua5.3"
    if [ -f "$target/src/lapi.c" ] && [ -f "$target/DEBIAN_SOURCE_VERSION" ]; then
        return 0
    fi
    local work="$build/lua5.3-fetch"
    rm -rf "$work"
    mkdir -p "$work/state/lists/partial" "$work/cache/archives/partial" "$work/download"
    # Whatever folder the build lies in, git leaves these alone.
    echo '*' > "$work/.gitignore"
    derive_source_entries "$work/etc"
    local apt=(apt-get -q
        -o "Dir::Etc::SourceList=$work/etc/sources.list"
        -o "Dir::Etc::SourceParts=$work/etc/sources.list.d"
        -o "Dir::State=$work/state"
        -o "Dir::Cache=$work/cache"
        -o "Acquire::Languages=none")
    # As root apt would hand the downloads to its unprivileged user, who cannot write here.
    if [ "$(id -u)" -eq 0 ]; then
        apt+=(-o "APT::Sandbox::User=root")
    fi
    local tried
    tried="apt-get source --download-only lua5.3 in the private apt state $work, through these deb-src entries (derived from the machine's apt sources): $(cat "$work/etc/sources.list" "$work/etc/sources.list.d/machine.sources" | grep -v '^$' | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
    echo "Fetching the source of Lua 5.3 (Debian's source package lua5.3) into $target"
    # A source that cannot be reached fails the update at once, rather than leaving it without
    # the lists that apt-get source needs.
    if ! "${apt[@]}" update --error-on=any > "$work/update.log" 2>&1; then
        cat "$work/update.log" >&2
        fail "cannot fetch the source of Lua 5.3: apt-get update of the private package lists failed. Tried: $tried."
    fi
    if ! (cd "$work/download" && "${apt[@]}" source --download-only lua5.3) > "$work/source.log" 2>&1; then
        cat "$work/source.log" >&2
        fail "cannot fetch the source of Lua 5.3: apt-get source failed. Tried: $tried."
    fi
    local dsc tarball
    dsc="$(ls "$work"/download/lua5.3_*.dsc 2>/dev/null | head -n 1)"
    tarball="$(ls "$work"/download/lua5.3_*.orig.tar.* 2>/dev/null | head -n 1)"
    if [ -z "$dsc" ] || [ -z "$tarball" ]; then
        fail "cannot fetch the source of Lua 5.3: apt-get source left no lua5.3 .dsc and .orig tarball in $work/download. Tried: $tried."
    fi
    # apt checked the files against the archive's signed index; check the tarball against the
    # package's own description too, so that a file cut short on the way is never unpacked.
    local expected actual
    expected="$(awk -v name="$(basename "$tarball")" '
        /^Checksums-Sha256:/ { section = 1; next }
        /^[^ ]/ { section = 0 }
        section && $3 == name { print $1 }' "$dsc")"
    actual="$(sha256sum "$tarball" | cut -d' ' -f1)"
    if [ -z "$expected" ] || [ "$expected" != "$actual" ]; then
        fail "cannot fetch the source of Lua 5.3: $(basename "$tarball") does not match the SHA-256 sum in $(basename "$dsc"). Tried: $tried."
    fi
    rm -rf "$target.new"
    mkdir -p "$target.new"
    tar -xf "$tarball" -C "$target.new" --strip-components=1
    if [ ! -f "$target.new/src/lapi.c" ] || [ ! -f "$target.new/src/lua.hpp" ]; then
        fail "cannot fetch the source of Lua 5.3: $(basename "$tarball") holds no Lua source tree (src/lapi.c). Tried: $tried."
    fi
    echo '*' > "$target.new/.gitignore"
    sed -n 's/^Version: *//p' "$dsc" > "$target.new/DEBIAN_SOURCE_VERSION"
    rm -rf "$target"
    mv "$target.new" "$target"
    # The private package lists are of no use once the source is there.
    rm -rf "$work"
    echo "Lua source: Debian's lua5.3 $(cat "$target/DEBIAN_SOURCE_VERSION") in $target"
}

mode="${1:-}"
if [ "$mode" = "--lua-source" ]; then
    [ $# -eq 2 ] || fail "usage: $0 --lua-source DIR"
    mkdir -p "$2"
    fetch_lua_source "$(cd "$2" && pwd)"
    exit 0
fi

packages=(
    cmake g++ ninja-build ccache pkg-config
    juce-modules-source
    libcurl4-openssl-dev libssl-dev zlib1g-dev libxml2-dev
    libboost-dev libboost-serialization-dev libtar-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    iproute2 util-linux unzip tar netcat-openbsd
    chromium  # the headless browser of the web panel test (tests/e2e)
)
if [ "$mode" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi
if [ "$mode" = "--bench" ]; then
    packages+=(redis-server)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        SUDO=sudo
    else
        SUDO=
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The build folder of the command that runs setup: the fuzz build has its own.
if [ "$mode" = "--fuzz" ]; then
    build="${DRAVIK_FUZZ_BUILD_DIR:-$top/build-fuzz}"
else
    build="${DRAVIK_BUILD_DIR:-$top/build}"
fi
mkdir -p "$build"
fetch_lua_source "$(cd "$build" && pwd)"
