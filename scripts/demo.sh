#!/usr/bin/env bash
# Sets everything up, builds, and harmonizes the bundled demo phrase with the
# plug-in's default settings.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh" --target lume-harmonize LumeHarmonizer_VST3 LumeHarmonizer_LV2 LumeHarmonizer_Standalone
mkdir -p "$root/out"
"$build/tools/lume-harmonize/lume-harmonize" "$root/demo/phrase.wav" "$root/out/phrase-harmonized.wav" \
    --notes-csv "$root/out/phrase-notes.csv"
echo "demo: harmonized phrase written to $root/out/phrase-harmonized.wav"
echo "demo: tracked notes written to $root/out/phrase-notes.csv"
