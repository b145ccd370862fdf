#!/usr/bin/env bash
# Builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs the tests there; any
# finding fails its test. Usage:
#   scripts/sanitize.sh shifter   the shifter and its tests alone, without JUCE, built by GCC
#   scripts/sanitize.sh units     the shifter, processor, editor and tool suites, built by
#                                 Clang with JUCE: everything but the plug-in formats and hosts
#   scripts/sanitize.sh [all]     everything, JUCE included: those suites and the host tests,
#                                 which load the sanitized VST3 and LV2 plug-ins
# Extra arguments go to ctest. Build folders: build-asan-shifter and build-sanitize (or
# $LUME_SANITIZE_BUILD_DIR); the second is the one scripts/fuzz.sh uses too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scope="${1:-all}"
[[ $# -gt 0 ]] && shift

source "$root/scripts/sanitized-build.sh"

case "$scope" in
    shifter)
        # GCC's view of the shifter alone: no JUCE to build, so it is quick.
        build="${LUME_SANITIZE_BUILD_DIR:-$root/build-asan-shifter}"
        if [[ ! -f "$build/build.ninja" ]]; then
            cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUME_SANITIZE=ON \
                -DLUME_BUILD_BENCHMARKS=OFF -DLUME_SHIFTER_ONLY=ON
        fi
        cmake --build "$build" --parallel "$(nproc)"
        ctest --test-dir "$build" --output-on-failure --timeout 900 --parallel "$(nproc)" "$@"
        ;;
    units)
        # The suites that need no plug-in format: they link the code the fuzzers build
        # anyway, so this adds only their own files to the sanitized build.
        configure_sanitized_build
        build="$sanitized_build_dir"
        cmake --build "$build" --parallel "$(nproc)" --target shifter_tests shifter_scalar_tests \
            processor_tests harmonizer_editor_tests editor_tests tools_tests
        ctest --test-dir "$build" --output-on-failure --timeout 1800 --parallel "$(nproc)" \
            -L '^(shifter|processor|editor|tools)$' "$@"
        ;;
    all)
        configure_sanitized_build
        build="$sanitized_build_dir"
        cmake --build "$build" --parallel "$(nproc)"
        # lv2_hosts and lv2_editor run Debian's own hosts, which are not built with the
        # sanitizers and cannot load a plug-in that is; the formatting check has nothing to
        # sanitize.
        ctest --test-dir "$build" --output-on-failure --timeout 1800 --parallel "$(nproc)" \
            -E '^(lv2_hosts|lv2_editor|format)$' "$@"
        ;;
    *)
        echo "usage: $0 [shifter|units|all] [ctest arguments...]" >&2
        exit 2
        ;;
esac
