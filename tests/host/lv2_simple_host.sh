#!/usr/bin/env bash
# The built LV2 bundle as the simplest hosts and the LV2 validator see it, from Debian's
# packages: lv2_validate (lv2-dev, with sordi's sord_validate) finds no error in its .ttl
# files; lv2file, which offers no block-length bound, lists no blank preset and renders the
# demo phrase through it at a block size far above and one below the 1024 samples the
# plug-in then prepares for, as long as the phrase and at the same level both times (humanize
# draws fresh random seeds in every instance, so two renders are never sample for sample alike).
#
#   lv2_simple_host.sh <path to "Lume Harmonizer.lv2"> <demo phrase .wav>
set -euo pipefail

bundle="${1:?usage: lv2_simple_host.sh <bundle> <phrase.wav>}"
phrase="${2:?usage: lv2_simple_host.sh <bundle> <phrase.wav>}"
uri="urn:lume-audio:harmonizer"

fail()
{
    echo "lv2_simple_host: $*" >&2
    exit 1
}

for tool in lv2_validate sord_validate lv2file python3; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages lv2-dev, sordi, lv2file, python3)"
done
[[ -d "$bundle" ]] || fail "no bundle at $bundle"
bundle="$(cd "$bundle" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Only the build's bundle: an installed copy elsewhere must not stand in for it.
export LV2_PATH="$(dirname "$bundle")"

lv2_validate "$bundle"/*.ttl >"$work/validate" 2>&1 || true
grep -q '^Found 0 errors' "$work/validate" ||
    fail "lv2_validate: $(grep -E '^(error|Found)' "$work/validate" | head -n 8 | tr '\n' ' ')"

lv2file -L "$uri" >"$work/presets" 2>&1 || fail "lv2file -L failed: $(cat "$work/presets")"
if grep -qE '^[[:space:]]*$' "$work/presets"; then
    fail "lv2file -L lists a preset without a name"
fi

for block in 4096 100; do
    lv2file -i "$phrase" -o "$work/out-$block.wav" -b "$block" -c 1:audio_in_1 -c 1:audio_in_2 "$uri" \
        >"$work/render-$block" 2>&1 || fail "lv2file -b $block failed: $(cat "$work/render-$block")"
done

python3 - "$phrase" "$work/out-4096.wav" "$work/out-100.wav" <<'PY' || exit 1
import struct, sys, wave

def frames(path):
    with wave.open(path) as w:
        return w.getnchannels(), w.getframerate(), w.getnframes(), w.readframes(w.getnframes())

_, rate, length, _ = frames(sys.argv[1])
channels, outRate, outLength, big = frames(sys.argv[2])
_, _, _, small = frames(sys.argv[3])
problems = []
if (channels, outRate, outLength) != (2, rate, length):
    problems.append(f"output is {channels} ch at {outRate} Hz, {outLength} frames; input {rate} Hz, {length} frames")
def rms(data):
    samples = struct.unpack(f"<{len(data) // 2}h", data)
    return (sum(s * s for s in samples) / max(1, len(samples))) ** 0.5

if len(big) != len(small):
    problems.append("the renders at blocks of 4096 and of 100 samples differ in length")
elif rms(big) < 300:
    problems.append("the render is (nearly) silent")
elif not 0.9 < rms(small) / rms(big) < 1.1:
    problems.append(f"the render at blocks of 100 samples is {rms(small) / rms(big):.2f} times as loud as at 4096")
for p in problems:
    print(f"lv2_simple_host: {p}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "lv2_simple_host: validator clean, no blank preset, lv2file renders the phrase at blocks of 4096 and 100"
