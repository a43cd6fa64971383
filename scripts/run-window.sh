#!/usr/bin/env bash
# `make run`: starts the desktop program on the sample mailbox. Without a display there is no
# window to show, so the command-line demo runs instead.
set -euo pipefail
build=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): running the command-line demo instead of the window."
    exec "$(dirname "$0")/run-sample.sh" "$build"
fi
if [[ $(id -u) -eq 0 ]]; then
    # The browser of the preview refuses its sandbox as root.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/ui/tarnwick64" samples/Inbox.mbox
