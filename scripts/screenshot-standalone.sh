#!/usr/bin/env bash
# Starts the standalone app under a virtual X display, waits for its window,
# checks that it holds the editor at full size and captures a screenshot:
#   scripts/screenshot-standalone.sh [APP] [OUT.png]
# The app runs with a throw-away home folder, so neither its settings nor the
# window-size file of the person running this are touched. Exits non-zero
# when the window does not appear or the editor has the wrong size.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"
source "$root/scripts/artefacts.sh"
app="${1:-$(artefact standalone)}"
out="${2:-$root/out/standalone.png}"
source "$root/scripts/virtual-display.sh"

fail()
{
    echo "screenshot-standalone: $*" >&2
    exit 1
}

[[ -x "$app" ]] || fail "no standalone app at $app"
for tool in Xvfb xwininfo xwd python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

work="$(mktemp -d)"
app_pid=""
virtual_display_pid=""
cleanup()
{
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$virtual_display_pid" ]] && kill "$virtual_display_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_virtual_display "$work/xvfb.log" || fail "no virtual display"
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$app" >"$work/app.log" 2>&1 &
app_pid=$!

window="$(wait_for_window "Lume Harmonizer" 300 "$app_pid")" ||
    fail "no \"Lume Harmonizer\" window within 30 s: $(tail -3 "$work/app.log")"
# JUCE may replace its first native window while it sets the frame up; look
# again once the first paints and timer ticks have landed.
sleep 2
window="$(wait_for_window "Lume Harmonizer" 50 "$app_pid")" || fail "the window went away: $(tail -3 "$work/app.log")"
# JUCE draws the standalone window's frame and title bar itself, around the
# editor: the window is the editor plus a few pixels across and a title bar.
size="$(xwininfo -id "$window" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}')"
read -r width height <<<"$size"
((width >= 780 && width <= 800 && height >= 906 && height <= 990)) ||
    fail "the window is ${width}x${height}; it should hold the 780x906 editor and its title bar"
capture_window "$window" "$out"
echo "screenshot-standalone: window captured to $out"
