#!/usr/bin/env bash
# Loads the built LV2 bundle in hosts that share no code with JUCE, from
# Debian's packages: lilv's lv2info reads its description, and jalv runs it
# under a private JACK server with the dummy driver while jack_iodelay sends a
# test signal through it.
#
#   lv2_hosts.sh <path to "Lume Harmonizer.lv2">
set -euo pipefail

bundle="${1:?usage: lv2_hosts.sh <bundle>}"
uri="urn:lume-audio:harmonizer"
ids=(bypass on1 int1 deg1 lvl1 pan1 on2 int2 deg2 lvl2 pan2 key scale formant humanize dry out)
rate=48000
period=256
client="lume-test"

fail()
{
    echo "lv2_hosts: $*" >&2
    exit 1
}

for tool in lv2info jalv jackd jack_wait jack_lsp jack_connect jack_iodelay stdbuf; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages lilv-utils, jalv, jackd2, coreutils)"
done
[[ -d "$bundle" ]] || fail "no bundle at $bundle"

work="$(mktemp -d)"
pids=()
cleanup()
{
    exec 3>&-
    # Clients first, the server last, once it has seen them go (stopped in
    # the middle of removing a client, jackd waits seconds for it).
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        pid="${pids[i]}"
        ((i == 0)) && sleep 0.3
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # JACK leaves a semaphore per client of a server that goes down this way.
    if [[ -n "${JACK_DEFAULT_SERVER:-}" ]]; then
        rm -f /dev/shm/jack_sem.*_"${JACK_DEFAULT_SERVER}"_* 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Only the build's bundle: an installed copy elsewhere must not stand in for it.
export LV2_PATH="$(dirname "$bundle")"

#------------------------------------------------------------------------------
# lv2info: the plug-in, its latency port and its parameters.
lv2info "$uri" >"$work/info" 2>"$work/info.err" || fail "lv2info failed: $(cat "$work/info.err")"
grep -Eq '^[[:space:]]*Name:[[:space:]]+Lume Harmonizer$' "$work/info" || fail "lv2info shows no 'Lume Harmonizer'"
grep -Fq "Bundle:" "$work/info" && grep -F "Bundle:" "$work/info" | grep -Fq "$(basename "$bundle" | sed 's/ /%20/g')" ||
    fail "lv2info found the plug-in in another bundle"

latencyPort="$(sed -n 's/^[[:space:]]*Has latency:[[:space:]]*yes, reported by port \([0-9]*\)$/\1/p' "$work/info")"
[[ -n "$latencyPort" ]] || fail "lv2info sees no latency port"
# The port's block runs from its "Port N:" line to the next blank line.
portBlock="$(awk -v n="$latencyPort" '$0 ~ "^[[:space:]]*Port " n ":$" {on = 1} on && /^[[:space:]]*$/ {exit} on' "$work/info")"
grep -Eq 'Symbol:[[:space:]]+latency$' <<<"$portBlock" || fail "latency port $latencyPort is not 'latency'"
grep -Fq 'lv2core#OutputPort' <<<"$portBlock" || fail "latency port is not an output"
grep -Fq 'lv2core#reportsLatency' <<<"$portBlock" || fail "latency port lacks reportsLatency"

# lv2info lists ports only; its Turtle dump shows the parameters, which
# JUCE's wrapper exposes as writable patch properties.
lv2info -p "$work/plugin.ttl" "$uri" >/dev/null 2>&1 || fail "lv2info -p failed"
writable="$(awk '/patch#writable>/ {on = 1} on {print} on && /;[[:space:]]*$/ {exit}' "$work/plugin.ttl")"
for id in "${ids[@]}"; do
    grep -Fq "<$uri:$id>" <<<"$writable" || fail "lv2info: parameter '$id' is not writable"
done
count="$(grep -o "<$uri:[a-z0-9]*>" <<<"$writable" | sort -u | wc -l)"
[[ "$count" -eq ${#ids[@]} ]] || fail "lv2info: $count writable parameters, expected ${#ids[@]}"

#------------------------------------------------------------------------------
# jalv under a JACK server of our own (a private name, so a running server or
# a parallel test cannot clash with it).
export JACK_DEFAULT_SERVER="lume-host-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r "$rate" -p "$period" >"$work/jackd.log" 2>&1 &
jackd=$!
pids+=("$jackd")
jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not come up: $(cat "$work/jackd.log")"

mkfifo "$work/commands"
jalv -x -n "$client" "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=("$jalv")
exec 3>"$work/commands" # jalv runs until its input closes

waitFor()
{
    local what="$1" tries="$2" i
    shift 2
    for ((i = 0; i < tries; ++i)); do
        "$@" && return 0
        kill -0 "$jalv" 2>/dev/null || fail "jalv exited while waiting for $what: $(cat "$work/jalv.log")"
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

hasPorts() { jack_lsp "$client:audio_out_1" 2>/dev/null | grep -q "$client:audio_out_1"; }
waitFor "jalv's ports" 100 hasPorts

# jack_iodelay sends a signal through the plug-in and measures the round trip:
# one period for the loop back into itself, plus the plug-in's latency.
stdbuf -oL jack_iodelay >"$work/iodelay.log" 2>&1 3>&- & # must not hold jalv's input open
pids+=("$!")
hasDelayPorts() { jack_lsp jack_delay:out 2>/dev/null | grep -q jack_delay:out; }
waitFor "jack_iodelay's ports" 100 hasDelayPorts
jack_connect jack_delay:out "$client:audio_in_1"
jack_connect jack_delay:out "$client:audio_in_2"
jack_connect "$client:audio_out_1" jack_delay:in

measured() { grep -Eq 'frames .*total roundtrip latency' "$work/iodelay.log"; }
waitFor "a signal through the plug-in" 100 measured
# It reports to a fraction of a frame, and an estimate made while the signal
# settles can be off: take the most frequent one, to the nearest frame.
sleep 1
roundtrip="$(grep -E 'frames .*total roundtrip latency' "$work/iodelay.log" | awk '{printf "%.0f\n", $1}' |
    sort | uniq -c | sort -k1,1nr | awk 'NR == 1 {print $2}')"

# jalv publishes the plug-in's latency port to JACK as the latency between
# its input and output ports (jalv 1.6 files it under the ports' playback or
# capture side depending on the graph), so take the largest figure it gives.
pluginLatency="$(jack_lsp -l "$client:" | sed -n 's/.*latency = \[ *[0-9]* *\([0-9]*\) *\].*/\1/p' | sort -n | tail -n 1)"
[[ -n "$pluginLatency" ]] || fail "JACK shows no latency for $client"
((roundtrip == period + pluginLatency)) ||
    fail "round trip of $roundtrip frames; expected $period + the plug-in's $pluginLatency"

echo controls >&3
sleep 0.5
exec 3>&-
for ((i = 0; i < 100; ++i)); do
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$jalv" 2>/dev/null && fail "jalv did not exit when its input closed"
status=0
wait "$jalv" || status=$?
((status == 0)) || fail "jalv exited with status $status: $(cat "$work/jalv.log")"
if grep -Ei '^(error|.*: error)|segmentation|abort' "$work/jalv.log"; then
    fail "jalv reported errors: $(cat "$work/jalv.log")"
fi
# jalv shows each writable property as a control named after its URI.
for id in "${ids[@]}"; do
    grep -Eq "^(> )*lume_audio_harmonizer_$id = " "$work/jalv.log" || fail "jalv lists no control for '$id'"
done
kill -0 "$jackd" 2>/dev/null || fail "jackd died while the plug-in ran: $(cat "$work/jackd.log")"

echo "lv2info and jalv load $uri; latency port $latencyPort; jack round trip $roundtrip frames (plug-in latency $pluginLatency)"
