#!/usr/bin/env bash
# `make run`: until the desktop window exists, shows the command-line front end at work on the
# sample mailbox that the repository ships.
set -euo pipefail
build=${1:-build}
tarnwick="$build/cli/tarnwick"
sample=samples/Inbox.mbox
echo "\$ tarnwick scan $sample"
"$tarnwick" scan "$sample"
if "$tarnwick" --help | grep -q ' list '; then
    echo
    echo "\$ tarnwick list $sample"
    "$tarnwick" --quiet list "$sample"
fi
