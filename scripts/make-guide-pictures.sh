#!/usr/bin/env bash
# Makes the pictures of the README and the user guide (docs/pictures/) with the
# project's own tools: the window as window-snapshot renders it while the demo
# phrase plays, and harmony plots of the demo phrase from lume-harmonize --plot,
# one per recipe. Run it again whenever the window or a recipe changes, and look
# at every picture before committing it. Needs a built tree (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"
pictures="$root/docs/pictures"
phrase="$root/demo/phrase.wav"
tool="$build/tools/lume-harmonize/lume-harmonize"
snapshot="$build/tools/window-snapshot/window-snapshot"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$pictures"

# The window in C major and in Chromatic mode, plain and with the neon backdrop.
"$snapshot" "$phrase" "$work/plain" >/dev/null
LUME_NEON=1 "$snapshot" "$phrase" "$work/neon" >/dev/null
cp "$work/plain/harmonizer-major-100.png" "$pictures/window.png"
cp "$work/plain/harmonizer-chromatic-100.png" "$pictures/window-chromatic.png"
cp "$work/neon/harmonizer-major-100.png" "$pictures/window-neon.png"

# plot NAME SETTING... : the demo phrase harmonized with those settings.
plot()
{
    local name="$1"
    shift
    local sets=()
    for setting in "$@"; do
        sets+=(--set "$setting")
    done
    "$tool" "$phrase" "$work/$name.wav" "${sets[@]}" --plot "$pictures/plot-$name.png" >/dev/null
}

plot defaults
plot thirds-in-minor key=A scale=Minor deg1=+3rd on2=Off pan1=0
plot octave-below scale=Chromatic int1=-12 on2=Off pan1=0 lvl1=-3
plot fifth-below key=A scale=Minor deg1=-5th on2=Off pan1=0
plot chromatic-fourth-and-octave scale=Chromatic int1=5 int2=-12

echo "make-guide-pictures: wrote $(ls "$pictures" | wc -l) pictures to $pictures"
