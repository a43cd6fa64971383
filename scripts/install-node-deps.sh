#!/usr/bin/env bash
# Installs the npm packages of the test readers exactly as each folder's package-lock.json pins
# them: tests/store/js (pst-extractor, the third PST reader of the store tests) and
# tests/store/msgjs (@kenjiuno/msgreader, cfb and rtf-parser, readers of the message files).
# Quiet and instant when node_modules already matches the lock file; runs `npm ci` when it is
# missing or stale.
#
# These packages are among the readers that judge what the tests write, so a failed install
# stops the setup with the reason: the tests never run with one judge fewer.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
folders=("$root/tests/store/js" "$root/tests/store/msgjs")

fail() {
    echo "error: the npm packages of the test readers cannot be installed: $1" >&2
    exit 1
}

# Installed means: npm's own record of the install is there, and our stamp matches the lock
# file (a checkout that lost node_modules but kept the stamp installs again).
installed() {
    [[ -f "$1/node_modules/.package-lock.json" ]] &&
        cmp -s "$1/package-lock.json" "$1/node_modules/.tarnwick-lock" 2>/dev/null
}

current=true
for folder in "${folders[@]}"; do
    installed "$folder" || current=false
done
if $current && command -v node >/dev/null; then
    exit 0
fi

if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
    # Debian's nodejs comes without npm; NodeSource's nodejs brings its own and conflicts with
    # Debian's npm, so ask only for what is absent.
    wanted=()
    command -v node >/dev/null || wanted+=(nodejs)
    command -v npm >/dev/null || wanted+=(npm)
    if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
    echo "Installing missing packages: ${wanted[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! { $sudo apt-get update -qq && \
           $sudo apt-get install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null; }; then
        fail "apt-get could not install ${wanted[*]}"
    fi
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for folder in "${folders[@]}"; do
    stamp="$folder/node_modules/.tarnwick-lock"
    if installed "$folder"; then
        continue
    fi
    if ! (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >"$log" 2>&1); then
        cat "$log" >&2
        if npm ping --fetch-timeout=10000 --fetch-retries=0 >/dev/null 2>&1; then
            fail "npm ci failed in $folder"
        fi
        fail "the npm registry cannot be reached, so npm ci failed in $folder"
    fi
    cp "$folder/package-lock.json" "$stamp"
done
