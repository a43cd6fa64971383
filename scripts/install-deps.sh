#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and the npm
# packages of the tests (scripts/install-node-deps.sh).
# Quiet and quick when everything is already there; runs apt-get only for what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang libfuzzer-14-dev
    libgmime-3.0-dev zlib1g-dev libjemalloc-dev libisal-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    # The desktop program and the launcher (Qt Widgets, WebEngine; their tests use the offscreen
    # platform), and the X server and screenshot tools of scripts/screenshots.sh.
    qt6-base-dev qt6-webengine-dev xvfb xauth imagemagick
    # make package: dpkg-shlibdeps finds the package's dependencies, file finds its programs.
    dpkg-dev file
    # Independent readers that the tests use to judge what we write.
    pst-utils pff-tools python3-pypff
    # Readers of the message files: msgconvert (with the address parser it needs), the
    # compound-file reader, the RTF reader, and the browser and image tool of the HTML checks.
    libemail-outlook-message-perl libemail-address-perl python3-olefile unrtf chromium imagemagick
    # The EML export benchmark's anchor (git mailsplit).
    git
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        sudo=sudo
    else
        sudo=
    fi
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# pst-extractor, the npm-packaged reader of the store tests (node and npm come with it).
"$(dirname "$0")/install-node-deps.sh"
