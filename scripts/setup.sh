#!/usr/bin/env bash
# Installs dependencies, fetches JUCE and builds everything into build/ (or $LUME_BUILD_DIR),
# as a $LUME_BUILD_TYPE build (default Release). Fast when nothing changed.
#   scripts/setup.sh [-DOPTION=VALUE ...] [cmake --build arguments, e.g. --target NAME]
# The configure step runs every time, with the build type and the -D options given, so that
# an option changed since the folder was made applies now; options not given again keep the
# value the folder's cache holds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"
type="${LUME_BUILD_TYPE:-Release}"

options=() build_args=()
for arg in "$@"; do
    case "$arg" in
        -D*) options+=("$arg") ;;
        *) build_args+=("$arg") ;;
    esac
done

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-juce.sh"

cmake -S "$root" -B "$build" -G Ninja "-DCMAKE_BUILD_TYPE=$type" "${options[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" "${build_args[@]}"
