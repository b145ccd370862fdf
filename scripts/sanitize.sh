#!/usr/bin/env bash
# Builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs the tests there; any
# finding fails its test. Usage:
#   scripts/sanitize.sh shifter   the shifter and its tests alone, without JUCE (CI runs this)
#   scripts/sanitize.sh [all]     everything, JUCE included: the shifter, processor, editor,
#                                 tool and host tests
# Extra arguments go to ctest. Build folders: build-asan-shifter and build-asan (or
# $LUME_SANITIZE_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scope="${1:-all}"
[[ $# -gt 0 ]] && shift

# Leaks count as findings; a UB report stops the program with its stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

configure() # build dir, extra cmake arguments...
{
    local build="$1"
    shift
    if [[ ! -f "$build/build.ninja" ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUME_SANITIZE=ON \
            -DLUME_BUILD_BENCHMARKS=OFF "$@"
    fi
}

case "$scope" in
    shifter)
        build="${LUME_SANITIZE_BUILD_DIR:-$root/build-asan-shifter}"
        configure "$build" -DLUME_SHIFTER_ONLY=ON
        cmake --build "$build" --parallel "$(nproc)"
        ctest --test-dir "$build" --output-on-failure --timeout 900 --parallel "$(nproc)" "$@"
        ;;
    all)
        "$root/scripts/install-deps.sh"
        "$root/scripts/fetch-juce.sh"
        build="${LUME_SANITIZE_BUILD_DIR:-$root/build-asan}"
        configure "$build"
        cmake --build "$build" --parallel "$(nproc)"
        # lv2_hosts and lv2_editor run Debian's own hosts, which are not built with the
        # sanitizers and cannot load a plug-in that is; the formatting check has nothing to
        # sanitize.
        ctest --test-dir "$build" --output-on-failure --timeout 1800 --parallel "$(nproc)" \
            -E '^(lv2_hosts|lv2_editor|format)$' "$@"
        ;;
    *)
        echo "usage: $0 [shifter|all] [ctest arguments...]" >&2
        exit 2
        ;;
esac
