#!/usr/bin/env bash
# Installs dependencies, fetches JUCE and builds everything into build/
# (or $LUME_BUILD_DIR). Fast when nothing changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-juce.sh"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "$(nproc)" "$@"
