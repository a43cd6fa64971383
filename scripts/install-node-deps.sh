#!/usr/bin/env bash
# Installs the npm packages of the test readers exactly as each folder's package-lock.json pins
# them: tests/store/js (pst-extractor, the third PST reader of the store tests) and
# tests/store/msgjs (@kenjiuno/msgreader, cfb and rtf-parser, readers of the message files). Quiet and instant when node_modules already
# matches the lock file; runs `npm ci` when it is missing or stale.
#
# When npm or the packages cannot be had on this machine (npm cannot be installed, the registry
# cannot be reached), it says so and leaves the reason in tests/store/js/.unavailable: the tests then
# skip the comparison with that reason. Without that file a missing install is a
# test failure, never a silent skip.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
folders=("$root/tests/store/js" "$root/tests/store/msgjs")

unavailable() {
    for folder in "${folders[@]}"; do
        echo "warning: the npm packages of $folder are not installed: $1" >&2
        echo "$1" >"$folder/.unavailable"
    done
    exit 0
}

current=true
for folder in "${folders[@]}"; do
    cmp -s "$folder/package-lock.json" "$folder/node_modules/.tarnwick-lock" 2>/dev/null ||
        current=false
done
if $current && command -v node >/dev/null; then
    for folder in "${folders[@]}"; do rm -f "$folder/.unavailable"; done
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
        unavailable "apt-get could not install ${wanted[*]}"
    fi
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for folder in "${folders[@]}"; do
    stamp="$folder/node_modules/.tarnwick-lock"
    if cmp -s "$folder/package-lock.json" "$stamp" 2>/dev/null; then
        continue
    fi
    if ! (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >"$log" 2>&1); then
        cat "$log" >&2
        # Only an unreachable registry makes the packages unavailable; any other failure of
        # `npm ci` (a broken lock file, say) is ours to mend and stops the setup.
        if npm ping --fetch-timeout=10000 --fetch-retries=0 >/dev/null 2>&1; then
            echo "error: npm ci failed in $folder" >&2
            exit 1
        fi
        unavailable "the npm registry cannot be reached, so npm ci failed in $folder"
    fi
    cp "$folder/package-lock.json" "$stamp"
    rm -f "$folder/.unavailable"
done
