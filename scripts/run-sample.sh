#!/usr/bin/env bash
# The command-line front end at work on the
# sample mailbox that the repository ships: scan, list, preview one message, convert to EML.
set -euo pipefail
build=${1:-build}
tarnwick="$build/cli/tarnwick"
sample=samples/Inbox.mbox
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {
    echo "\$ tarnwick $*"
    "$tarnwick" "$@"
    echo
}
run scan "$sample"
run --quiet list "$sample"
run --quiet show "$sample" 1
run --quiet convert --to eml --dest "$out" "$sample"
echo "\$ ls $out/Inbox.mbox"
ls "$out/Inbox.mbox"
