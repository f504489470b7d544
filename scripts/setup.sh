#!/usr/bin/env bash
# Installs what the build needs from Debian's packages; does nothing when all is present.
#   scripts/setup.sh           what the normal build and its tests need
#   scripts/setup.sh --fuzz    that, and clang with its libFuzzer and sanitizer runtimes, which
#                              only scripts/fuzz.sh uses (the normal build stays on g++)
#   scripts/setup.sh --bench   that, and redis-server, which only the side-by-side benchmark
#                              (bench/SideBySideBench.cpp) starts
set -euo pipefail

packages=(
    cmake g++ ninja-build ccache pkg-config
    juce-modules-source
    liblua5.3-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libxml2-dev
    libboost-dev libboost-serialization-dev libtar-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    iproute2 util-linux unzip tar netcat-openbsd
    chromium  # the headless browser of the web panel test (tests/e2e)
)
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = "--bench" ]; then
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
