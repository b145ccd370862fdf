#!/usr/bin/env bash
# The plug-in in a real DAW: Debian's Ardour 7, headless (its Lua session tool
# on the Dummy backend). A session gets the demo phrase on a track and the
# plug-in on it, once as VST3 (its parameters set through the host's controls)
# and once as LV2 (a preset the tool wrote, loaded by the host); the session is
# saved, reopened and exported. Each export must match lume-harmonize's render
# of the same settings within float rounding, the parameters must come back on
# reopening, and with the voices off the export must be the dry phrase where it
# lies on the track: Ardour compensated the latency the plug-in reports.
#
# Ardour 7.3 itself sometimes aborts a headless run (a race in its export, with
# no plug-in loaded too): a run that aborts, hangs or exits non-zero is tried
# again. When one never succeeds, the same step on the session without the
# plug-in tells whose fault it is: if that works, the plug-in failed and so
# does this script; if Ardour fails without the plug-in as well, the test is
# skipped (LUME_DAW_STRICT=1 fails it instead). Needs a built tree
# (scripts/setup.sh); installs Debian's ardour when it is missing (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"
source "$root/scripts/artefacts.sh"
vst3="${LUME_HOST_VST3_BUNDLE:-$(artefact vst3)}"
lv2="${LUME_HOST_LV2_BUNDLE:-$(artefact lv2)}"
tool="${LUME_HARMONIZE:-$(artefact lume-harmonize)}"
daw="$root/tests/daw"
phrase="$root/demo/phrase.wav"

rate=48000
# Ardour's engine block. At this size a host that reactivates a plug-in it has
# already run (as Ardour does around an export) catches an LV2 plug-in that
# does not start afresh on activation: its frames then fall elsewhere in the
# audio, and the export differs from the tool's. Ardour's own export race
# (below) also strikes less often at large blocks than at its default 1024.
block=8192
position=24000 # the phrase's region starts 0.5 s into the session
tail=9600      # the session ends 0.2 s (the plug-in's tail) after the phrase
# Ardour aborts a headless run now and then by itself, mostly while it tears
# the session down after an export (2 runs of 212 in 21 runs of this script);
# eight tries leave a step practically no chance of never succeeding by
# Ardour's fault alone.
tries=8
step_timeout=45
export_preset=5a3c9d1e-7b2f-4e8a-9c61-0d4f2b8e7a13
# The float rounding two builds of the same code may differ by, summed over
# the shifters' overlapping frames: far below the 16-bit input's step (3e-5).
tolerance=1e-5

# The settings compared: voice 1 a fourth below in A minor, voice 2 off,
# humanize off (its random drift is seeded per instance), and most other
# values moved off their defaults, so that a setting lost on the way shows.
settings=(scale=Minor key=A on1=On deg1=-4th lvl1=-3 pan1=30 on2=Off humanize=0 formant=Shift dry=On out=-2)
# The same in Ardour's controls for the VST3 plug-in: every VST3 parameter is
# normalised to 0..1, a choice's as index / (items - 1), a number's as
# (value - low) / (high - low).
vst3_controls=("Scale=0.25" "Key=$(bc -l <<<'9/11')" "Voice 1=1" "Harmony 1=$(bc -l <<<'4/15')" "Level 1=0.7"
    "Pan 1=0.65" "Voice 2=0" "Humanize=0" "Formant=1" "Dry=1" "Output=$(bc -l <<<'22/36')")
# Voices off, dry on: the output is the input, delayed by the latency.
dry_settings=(on1=Off on2=Off dry=On humanize=0)
dry_vst3_controls=("Voice 1=0" "Voice 2=0" "Dry=1" "Humanize=0")

fail()
{
    echo "test-daw: FAILED: $*" >&2
    exit 1
}

#------------------------------------------------------------------------------
# Ardour from Debian, as scripts/install-deps.sh installs packages.
if ! command -v ardour7-lua >/dev/null; then
    [[ $(id -u) -eq 0 ]] || fail "ardour is not installed and installing it needs root"
    echo "test-daw: installing ardour"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q --no-install-recommends ardour >/dev/null || fail "apt-get install ardour failed"
fi
for t in ardour7-lua python3 bc timeout; do
    command -v "$t" >/dev/null || fail "$t is missing"
done
[[ -d "$vst3" ]] || fail "no VST3 bundle at $vst3 (build first: scripts/setup.sh)"
[[ -d "$lv2" ]] || fail "no LV2 bundle at $lv2 (build first: scripts/setup.sh)"
[[ -x "$tool" ]] || fail "no lume-harmonize at $tool (build first: scripts/setup.sh)"

work="$(mktemp -d)"
keep_work=0
cleanup()
{
    if ((keep_work)); then
        echo "test-daw: Ardour's logs and the sessions are kept in $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# Ardour keeps its configuration, caches and plug-in scan under the home
# folder: a private one, so that nothing of the user's or an earlier run's
# changes what it finds.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export" "$work/lv2" "$work/vst3" "$work/logs"
# Only the build's bundles: an installed copy must not stand in for them.
ln -s "$lv2" "$work/lv2/"
ln -s "$vst3" "$work/vst3/"
export LV2_PATH="$work/lv2"
# Ardour finds VST3 bundles on its configured path and lists only those its
# scanner has indexed (the application scans at start; the Lua tool does not).
cat >"$XDG_CONFIG_HOME/ardour7/config" <<END
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$work/vst3"/>
  </Config>
</Ardour>
END
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -q "$work/vst3/$(basename "$vst3")" \
    >"$work/logs/vst3-scan" 2>&1 || fail "Ardour's VST3 scanner failed on the plug-in: $(tail -n 1 "$work/logs/vst3-scan")"
# The export preset: a 32-bit float WAV at the session's rate, nothing added.
sed "s/@ID@/$export_preset/" "$daw/float-wav.preset" >"$XDG_CONFIG_HOME/ardour7/export/lume-float-wav.preset"

# ardour LOG MARK SCRIPT ARGS...: runs an Ardour Lua script until one run
# exits 0 within the time limit having printed MARK; at most $tries runs. A
# run that stops on one of the script's own checks (a Lua error) is not tried
# again: its message is left in $ardour_error.
ardour_error=
runs=0 retried=0
ardour()
{
    local log="$1" mark="$2" i status
    shift 2
    ardour_error=
    for ((i = 1; i <= tries; ++i)); do
        ((++runs))
        ((i == 1)) || ((++retried))
        status=0
        timeout -k 5 "$step_timeout" ardour7-lua "$@" >"$work/logs/$log.$i" 2>&1 || status=$?
        if ((status == 0)) && grep -qx "$mark" "$work/logs/$log.$i"; then
            cp "$work/logs/$log.$i" "$work/logs/$log"
            return 0
        fi
        if ((status == 1)) && grep -q '^Error: ' "$work/logs/$log.$i"; then
            ardour_error="$(grep -m 1 '^Error: ' "$work/logs/$log.$i" | sed 's/^Error: [^:]*:[0-9]*: //')"
            return 1
        fi
        echo "test-daw: Ardour's run '$log' $(describe "$status") (try $i of $tries)" >&2
    done
    ardour_error="it never succeeded in $tries runs"
    return 1
}

describe()
{
    case "$1" in
    0) echo "ended early" ;;
    124 | 137) echo "hung (killed after ${step_timeout} s)" ;;
    134) echo "aborted" ;;
    139) echo "crashed" ;;
    *) echo "exited with status $1" ;;
    esac
}

# Whose fault is a step with the plug-in that never succeeded: the same export
# on the session without it either works (the plug-in's fault) or does not.
blame()
{
    local what="$1" error="$ardour_error"
    if ardour control-again "exported" "$daw/export.lua" "$work/sessions/control/lume" lume "$block" "$export_preset" \
        "$work/sessions/control" again; then
        keep_work=1
        fail "$what: $error; Ardour exports the session without the plug-in"
    fi
    skip "$what: $error, and Ardour fails without the plug-in too"
}

skip()
{
    keep_work=1
    if [[ "${LUME_DAW_STRICT:-0}" == 1 ]]; then
        fail "$* (Ardour's own failure; LUME_DAW_STRICT=1)"
    fi
    echo "test-daw: SKIPPED: $* (Ardour's own failure, not the plug-in's)" >&2
    exit 0
}

#------------------------------------------------------------------------------
# The session without the plug-in: the phrase on its track, exported. The
# mono track's panner sends it to both sides at -3 dB.
began=$SECONDS
ardour new-session "daw: session made" "$daw/new-session.lua" "$work/sessions/control/lume" lume "$rate" "$block" ||
    skip "Ardour cannot make a session: $ardour_error"
python3 "$daw/daw.py" place "$work/sessions/control/lume" lume "$phrase" "$position" $((position + $(python3 -c \
    "import wave; print(wave.open('$phrase').getnframes())") + tail)) || fail "could not place the phrase in the session"
for kind in vst3 lv2 vst3-dry lv2-dry; do
    mkdir -p "$work/sessions/$kind"
    cp -a "$work/sessions/control/lume" "$work/sessions/$kind/lume"
done
ardour control "exported" "$daw/export.lua" "$work/sessions/control/lume" lume "$block" "$export_preset" "$work/sessions/control" \
    control || skip "Ardour cannot export the session without the plug-in: $ardour_error"
python3 "$daw/daw.py" aligned "$work/sessions/control/control.wav" "$phrase" "$position" 0 >"$work/logs/control-check" 2>&1 ||
    { keep_work=1; fail "the session without the plug-in does not export the phrase: $(tail -n 1 "$work/logs/control-check")"; }

#------------------------------------------------------------------------------
# The tool's renders of the same input (the phrase after the same silence) and
# its presets of the same settings, which the LV2 sessions load.
"$daw/daw.py" pad "$phrase" "$position" "$work/input.wav"
sets=()
for s in "${settings[@]}"; do sets+=(--set "$s"); done
dry_sets=()
for s in "${dry_settings[@]}"; do dry_sets+=(--set "$s"); done
"$tool" "$work/input.wav" "$work/tool.wav" --float "${sets[@]}" --save-preset "$work/lv2/lume-daw-test.lv2" \
    >"$work/logs/tool" 2>&1 || fail "lume-harmonize failed: $(tail -n 1 "$work/logs/tool")"
"$tool" "$work/input.wav" "$work/tool-dry.wav" --float "${dry_sets[@]}" --save-preset "$work/lv2/lume-daw-dry.lv2" \
    >"$work/logs/tool-dry" 2>&1 || fail "lume-harmonize failed: $(tail -n 1 "$work/logs/tool-dry")"

#------------------------------------------------------------------------------
# plug-in KIND SESSION PRESET CONTROLS...: the plug-in on the track, set up,
# the session saved; then reopened and exported.
plugin()
{
    local kind="$1" session="$2" preset="$3" id type
    shift 3
    case "$kind" in
    vst3) type=VST3 id="Lume Harmonizer" ;;
    lv2) type=LV2 id="urn:lume-audio:harmonizer" ;;
    esac
    ardour "$session-add" "daw: plug-in added" "$daw/add-plugin.lua" "$work/sessions/$session/lume" lume "$block" "$type" "$id" \
        "$preset" "$@" || blame "adding the $type plug-in to the session ($session)"
    ardour "$session-export" "exported" "$daw/export.lua" "$work/sessions/$session/lume" lume "$block" "$export_preset" \
        "$work/sessions/$session" export || blame "exporting the session with the $type plug-in ($session)"
}

plugin vst3 vst3 - "${vst3_controls[@]}"
plugin vst3 vst3-dry - "${dry_vst3_controls[@]}"
plugin lv2 lv2 "lume-daw-test"
plugin lv2 lv2-dry "lume-daw-dry"

# The latency each plug-in reported to Ardour: the same in both formats, and
# more than nothing, so that lining up the dry phrase shows Ardour compensated it.
latency=
for session in vst3 lv2 vst3-dry lv2-dry; do
    reported="$(sed -n 's/^latency\t//p' "$work/logs/$session-export")"
    [[ "$reported" =~ ^[0-9]+$ ]] || fail "Ardour shows no latency for the plug-in ($session)"
    : "${latency:=$reported}"
    [[ "$reported" == "$latency" ]] || fail "the plug-in reports a latency of $reported samples in $session, $latency elsewhere"
done
((latency > 0)) || fail "the plug-in reports no latency to Ardour"

# The VST3 controls as the reopened session gives them back.
for session in vst3 vst3-dry; do
    if [[ $session == vst3 ]]; then set=("${vst3_controls[@]}"); else set=("${dry_vst3_controls[@]}"); fi
    for control in "${set[@]}"; do
        label="${control%%=*}" value="${control#*=}"
        back="$(awk -F '\t' -v l="$label" '$1 == "control" && $2 == l { print $3 }' "$work/logs/$session-export")"
        [[ -n "$back" ]] || fail "the reopened session ($session) shows no control '$label'"
        awk -v a="$back" -v b="$value" 'BEGIN { d = a - b; exit !(d < 1e-6 && d > -1e-6) }' ||
            fail "'$label' came back as $back after reopening ($session), not $value"
    done
done

# matches SESSION REFERENCE WHAT: the session's export is the reference within
# the tolerance.
matches()
{
    local session="$1" reference="$2" what="$3"
    matched="$work/sessions/$session/export.wav"
    python3 "$daw/daw.py" same "$matched" "$reference" "$tolerance" >"$work/logs/$session-same" 2>&1 ||
        { keep_work=1; fail "$what: $(sed 's/^daw.py same: //' "$work/logs/$session-same")"; }
}

for kind in vst3 lv2; do
    matches "$kind" "$work/tool.wav" "Ardour's export with the ${kind^^} plug-in is not the tool's render of the same settings"
    matches "$kind-dry" "$work/tool-dry.wav" "Ardour's export with the ${kind^^} plug-in's voices off is not the tool's render"
    python3 "$daw/daw.py" aligned "$matched" "$phrase" "$position" "$latency" >"$work/logs/$kind-aligned" 2>&1 ||
        { keep_work=1; fail "Ardour's export with the ${kind^^} plug-in's voices off is not the dry phrase in place: $(tail -n 1 "$work/logs/$kind-aligned")"; }
done

echo "test-daw: Ardour ran the VST3 and LV2 plug-in: the reopened sessions' exports match the tool within $tolerance, the VST3 controls came back, the dry phrase lines up (latency $latency compensated), in $((SECONDS - began)) s ($runs Ardour runs, $retried of them tries again)"
