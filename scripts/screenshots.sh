#!/usr/bin/env bash
# Makes the screenshots of docs/: the real window on a private X server (Xvfb), put into each
# state by ui_screenshot_tour, photographed with ImageMagick's `import`. Looks and settings
# live in a scratch folder, so the user's own are never touched.
#   scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tour="$build/tests/ui/ui_screenshot_tour"
docs=docs
sample=$(realpath samples/Inbox.mbox)
[[ -x "$tour" ]] || { echo "build $tour first (make build)"; exit 1; }

scratch=$(mktemp -d)
display=":$((100 + RANDOM % 400))"
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do
    DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break || sleep 0.1
done

export DISPLAY=$display XDG_CONFIG_HOME="$scratch/config" XDG_DESKTOP_DIR="$scratch"
export TMPDIR="$scratch" TARNWICK_LOCK_DIR="$scratch"
[[ $(id -u) -ne 0 ]] || export QTWEBENGINE_DISABLE_SANDBOX=1

# shot LOOK FILE MODE ARGS...: the window in look LOOK, saved as docs/FILE.
shot() {
    local look=$1 file=$2
    shift 2
    local settings="$XDG_CONFIG_HOME/VeltraneTarnkeyx64v7.0"
    mkdir -p "$settings"
    printf '[Workspace]\nApplicationLook=%s\n' "$look" >"$settings/VeltraneTools Tarnwick-x64 v7.0.conf"
    local out="$scratch/tour.out"
    "$tour" "$@" >"$out" 2>"$scratch/tour.err" &
    local pid=$!
    for _ in $(seq 300); do
        grep -q READY "$out" 2>/dev/null && break
        kill -0 $pid 2>/dev/null || { cat "$scratch/tour.err"; exit 1; }
        sleep 0.1
    done
    import -window root "$docs/$file"
    kill $pid
    wait $pid 2>/dev/null || true
    echo "$docs/$file"
}

mkdir -p "$docs"
shot 215 window-blue.png preview "$sample" 1
shot 216 window-black.png preview "$sample" 1
shot 217 select-files.png files "$sample"
shot 215 save-output.png save "$sample"
shot 215 save-options.png options "$sample"
shot 215 window-report.png report "$sample"
