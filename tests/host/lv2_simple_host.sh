#!/usr/bin/env bash
# The built LV2 bundle as the simplest hosts and the LV2 validator see it, from Debian's
# packages: lv2_validate (lv2-dev) and sord_validate (sordi) read every .ttl file of it and of
# the factory preset bundles and find no error; lv2file, which offers no block-length bound,
# lists every factory preset and no blank one, and renders the
# demo phrase through it at a block size far above and one below the 1024 samples the
# plug-in then prepares for, as long as the phrase and at the same level both times (humanize
# draws fresh random seeds in every instance, so two renders are never sample for sample alike).
#
#   lv2_simple_host.sh <path to "Lume Harmonizer.lv2"> <demo phrase .wav> <folder of preset bundles>
set -euo pipefail

bundle="${1:?usage: lv2_simple_host.sh <bundle> <phrase.wav>}"
phrase="${2:?usage: lv2_simple_host.sh <bundle> <phrase.wav> <presets>}"
presets="${3:?usage: lv2_simple_host.sh <bundle> <phrase.wav> <presets>}"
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
# Only the build's bundles: an installed copy elsewhere must not stand in for them.
export LV2_PATH="$(dirname "$bundle"):$presets"

#------------------------------------------------------------------------------
# The validator reads every .ttl of the plug-in's bundle and of each factory preset bundle,
# together (a preset names the plug-in it applies to), against the LV2 schemas. lv2_validate is
# a shell script around sord_validate that splits its arguments at blanks and skips the pieces,
# and our bundles have blanks in their names: it gets copies under names without any, given
# from within their folder, so that no part of the path it sees holds one. sord_validate, which
# takes its arguments as they are, reads the files where they lie, with lv2_validate's schemas.
bundles=("$bundle" "$presets"/*.lv2)
[[ -d "${bundles[1]}" ]] || fail "no preset bundles in $presets"
validator="$(command -v lv2_validate)"
schemaDir="$(sed -n 's/^LV2DIR="\(.*\)"$/\1/p' "$validator")"
mapfile -t schemas < <(grep -o '"$LV2DIR/[^"]*"' "$validator" | sed "s|^\"\$LV2DIR|$schemaDir|; s|\"\$||")
[[ -n "$schemaDir" && ${#schemas[@]} -gt 20 ]] || fail "cannot read the schema files lv2_validate names in $validator"

mkdir "$work/validate"
ttls=() copies=()
for ((i = 0; i < ${#bundles[@]}; ++i)); do
    mkdir "$work/validate/$i"
    for file in "${bundles[i]}"/*.ttl; do
        [[ -f "$file" ]] || fail "no .ttl files in ${bundles[i]}"
        name="$(basename "$file")"
        [[ "$name" =~ ^[A-Za-z0-9._-]+$ ]] || fail "lv2_validate cannot be given '$name' (${bundles[i]}) as it is"
        cp "$file" "$work/validate/$i/"
        ttls+=("$file") copies+=("$i/$name")
    done
done

# judge TOOL LOG: it read every file and found nothing wrong. Its count of errors leaves out
# files it could not parse or read, so those lines fail too, and so does any skipped file but
# a schema file lv2_validate names that this machine's lv2-dev lacks.
judge()
{
    local tool="$1" log="$2" skipped
    if grep -qiE '^(error|warning)' "$log"; then
        fail "$tool: $(grep -iE -A 3 '^(error|warning)' "$log" | head -n 8 | tr -s ' \t\n' ' ')"
    fi
    while IFS= read -r skipped; do
        [[ "$skipped" == "$schemaDir"/* && ! -e "$skipped" ]] || fail "$tool skipped '$skipped'"
    done < <(sed -n 's/^Skipping file //p' "$log")
    grep -qE '^Found 0 errors among [0-9]+ files' "$log" ||
        fail "$tool: $(grep -m 1 '^Found' "$log" || echo "no verdict: $(tail -n 1 "$log")")"
}
(cd "$work/validate" && lv2_validate "${copies[@]}") >"$work/lv2_validate" 2>&1 || true
judge lv2_validate "$work/lv2_validate"
sord_validate "${schemas[@]}" "${ttls[@]}" >"$work/sord_validate" 2>&1 || true
judge sord_validate "$work/sord_validate"

lv2file -L "$uri" >"$work/presets" 2>&1 || fail "lv2file -L failed: $(cat "$work/presets")"
if grep -qE '^[[:space:]]*$' "$work/presets"; then
    fail "lv2file -L lists a preset without a name"
fi
for preset in "$presets"/*.lv2; do
    label="$(basename "$preset" .lv2)"
    grep -qF "$label" "$work/presets" || fail "lv2file -L does not list the preset '$label': $(cat "$work/presets")"
done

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
echo "lv2_simple_host: validator clean, the factory presets listed, lv2file renders the phrase at blocks of 4096 and 100"
