#!/usr/bin/env bash
# `make bench`: runs every benchmark program that the build produced (bench/*), each of which
# generates its own input and prints its figure beside a reference measured in the same run.
set -euo pipefail
build=${1:-build}
status=0
for program in "$build"/bench/bench_*; do
    [[ -x "$program" ]] || continue
    echo "== $(basename "$program")"
    "$program" || status=1
done
exit $status
