#!/usr/bin/env bash
# Opens the plug-in's own window in jalv.gtk3, a GTK LV2 host that shares no
# code with JUCE, on a virtual X display with a private JACK server, and checks
# that the window embeds the editor at its full size of 780 x 906 (100 %: the
# host's home folder is empty, so no window-size file exists).
#
#   lv2_editor.sh <path to "Lume Harmonizer.lv2"> [screenshot.png]
set -euo pipefail

bundle="${1:?usage: lv2_editor.sh <bundle> [screenshot.png]}"
screenshot="${2:-}"
uri="urn:lume-audio:harmonizer"
editor_size="780x906"
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/virtual-display.sh"

fail()
{
    echo "lv2_editor: $*" >&2
    exit 1
}

for tool in jalv.gtk3 jackd jack_wait Xvfb xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages jalv, jackd2, xvfb, x11-utils)"
done
[[ -d "$bundle" ]] || fail "no bundle at $bundle"
bundle="$(cd "$bundle" && pwd)"

work="$(mktemp -d)"
pids=()
virtual_display_pid=""
cleanup()
{
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    [[ -n "$virtual_display_pid" ]] && kill "$virtual_display_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    if [[ -n "${JACK_DEFAULT_SERVER:-}" ]]; then
        rm -f /dev/shm/jack_sem.*_"${JACK_DEFAULT_SERVER}"_* 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export LV2_PATH="$(dirname "$bundle")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

export JACK_DEFAULT_SERVER="lume-editor-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=("$!")
jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not come up: $(cat "$work/jackd.log")"

start_virtual_display "$work/xvfb.log" || fail "no virtual display"
jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=("$jalv")

window="$(wait_for_window "Lume Harmonizer" 300 "$jalv")" ||
    fail "jalv.gtk3 showed no \"Lume Harmonizer\" window: $(tail -5 "$work/jalv.log")"
sleep 2 # the host may replace its first window while it embeds the UI; look again
window="$(wait_for_window "Lume Harmonizer" 50 "$jalv")" || fail "the window went away: $(tail -5 "$work/jalv.log")"
window_holds_size "$window" "$editor_size" || {
    xwininfo -id "$window" -tree >&2
    fail "the window does not embed the $editor_size editor"
}
[[ -n "$screenshot" ]] && capture_window "$window" "$screenshot"
kill -0 "$jalv" 2>/dev/null || fail "jalv.gtk3 died: $(cat "$work/jalv.log")"
echo "jalv.gtk3 shows the plug-in's window with its $editor_size editor"
