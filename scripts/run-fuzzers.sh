#!/usr/bin/env bash
# `make fuzz`: runs each libFuzzer target for a while (seconds as the second argument), seeded
# from its corpus folder under fuzz/corpus/<target> when there is one.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
for program in "$build"/fuzz/fuzz_*; do
    [[ -x "$program" ]] || continue
    name=$(basename "$program")
    work=$(mktemp -d)
    seeds=fuzz/corpus/${name#fuzz_}
    echo "== $name for ${seconds}s"
    "$program" -max_total_time="$seconds" -rss_limit_mb=2048 "$work" $( [[ -d $seeds ]] && echo "$seeds" )
    rm -rf "$work"
done
