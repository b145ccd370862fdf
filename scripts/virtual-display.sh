# Sourced by the scripts that show a window: starts Xvfb on a free display
# number from :90 up and exports DISPLAY; the caller kills
# $virtual_display_pid. Low numbers stay free: JUCE code that finds no DISPLAY
# falls back to :0, and must not land on a display that goes away under it.
# Xvfb's own lock decides between runs that start together: the one that
# loses a number exits at once and the next number is tried.
#   start_virtual_display <log file>
start_virtual_display()
{
    local log="$1" number i
    for ((number = 90; number < 140; ++number)); do
        [[ -e "/tmp/.X$number-lock" ]] && continue
        Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
        virtual_display_pid=$!
        for ((i = 0; i < 100; ++i)); do
            kill -0 "$virtual_display_pid" 2>/dev/null || break
            if DISPLAY=":$number" xwininfo -root >/dev/null 2>&1; then
                sleep 0.2
                if kill -0 "$virtual_display_pid" 2>/dev/null; then
                    export DISPLAY=":$number"
                    return 0
                fi
                break
            fi
            sleep 0.1
        done
        kill "$virtual_display_pid" 2>/dev/null || true
        wait "$virtual_display_pid" 2>/dev/null || true
    done
    echo "Xvfb did not start: $(cat "$log")" >&2
    return 1
}

# Prints the id of the first top-level window whose title is exactly $1,
# waiting up to $2 tenths of a second while process $3 lives.
wait_for_window()
{
    local title="$1" tries="$2" pid="$3" i id
    for ((i = 0; i < tries; ++i)); do
        id="$(xwininfo -root -tree 2>/dev/null | grep -m1 -F "\"$title\"" | awk '{print $1}' || true)"
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Writes window $1 as a PNG to $2.
capture_window()
{
    local id="$1" out="$2" info x y width height
    info="$(xwininfo -id "$id")"
    x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
    y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
    width="$(awk '/Width:/ {print $2}' <<<"$info")"
    height="$(awk '/Height:/ {print $2}' <<<"$info")"
    mkdir -p "$(dirname "$out")"
    xwd -root -silent >"$out.xwd"
    python3 "$(dirname "${BASH_SOURCE[0]}")/xwd-to-png.py" "$out.xwd" "$out.tmp" "$x" "$y" "$width" "$height"
    rm -f "$out.xwd"
    mv "$out.tmp" "$out"
}

# True when window $1 or one of its descendants is exactly $2 (WIDTHxHEIGHT).
window_holds_size()
{
    local own
    own="$(xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}')"
    [[ "$own" == "$2" ]] || xwininfo -id "$1" -tree | grep -Eo '[0-9]+x[0-9]+\+' | tr -d '+' | grep -qx "$2"
}
