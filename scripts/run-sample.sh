#!/usr/bin/env bash
# The command-line front end at work on the sample mailbox that the repository ships: scan,
# list, show one message, convert to EML. The output stays in <build>/sample-output for the user
# to open; each run starts it afresh (the folder belongs to the build, nothing else is written
# there). `make run` runs it when there is no display for the window.
set -euo pipefail
build=${1:-build}
tarnwick="$build/cli/tarnwick"
sample=samples/Inbox.mbox
out="$build/sample-output"
rm -rf "$out"
mkdir -p "$out"

run() {
    echo "\$ tarnwick $*"
    "$tarnwick" "$@"
    echo
}
run scan "$sample"
run list "$sample"
run show "$sample" 1
run convert --to eml --dest "$out" "$sample"
run --log-file "$out" snapshot save "$out/Inbox.TARNBOXSNAP" "$sample"
echo "\$ ls $out/Inbox.mbox"
ls "$out/Inbox.mbox"
echo
echo "The converted messages, the snapshot and the activity log are in $(cd "$out" && pwd)"
