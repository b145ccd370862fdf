#!/usr/bin/env bash
# Builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs the tests there; any
# finding fails its test. Usage:
#   scripts/sanitize.sh shifter   the shifter and its tests alone, without JUCE, built by GCC
#   scripts/sanitize.sh units     the shifter, processor, editor and tool suites, built by
#                                 Clang with JUCE: everything but the plug-in formats and hosts
#   scripts/sanitize.sh [all]     everything, JUCE included: those suites and the host tests,
#                                 which load the sanitized VST3 and LV2 plug-ins
#   scripts/sanitize.sh thread    ThreadSanitizer (Clang, JUCE included): the processor, editor
#                                 and host suites, the many-instance test among them
#   scripts/sanitize.sh thread-ci the processor suite and the many-instance test alone
# Extra arguments go to ctest. Build folders, each of one configuration, named by one
# variable: build-asan-shifter (or $LUME_ASAN_SHIFTER_BUILD_DIR), build-sanitize (or
# $LUME_SANITIZE_BUILD_DIR; the one scripts/fuzz.sh uses too) and build-tsan (or
# $LUME_TSAN_BUILD_DIR). Each run configures its folder with the options it needs, so a
# folder whose cache was changed since builds what this script asks again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scope="${1:-all}"
[[ $# -gt 0 ]] && shift

source "$root/scripts/sanitized-build.sh"

case "$scope" in
    shifter)
        # GCC's view of the shifter alone: no JUCE to build, so it is quick.
        build="${LUME_ASAN_SHIFTER_BUILD_DIR:-$root/build-asan-shifter}"
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUME_SANITIZE=ON \
            -DLUME_BUILD_BENCHMARKS=OFF -DLUME_SHIFTER_ONLY=ON >/dev/null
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
    thread | thread-ci)
        # Its own build: ThreadSanitizer cannot share a program with the other sanitizers.
        "$root/scripts/install-deps.sh"
        "$root/scripts/fetch-juce.sh"
        build="${LUME_TSAN_BUILD_DIR:-$root/build-tsan}"
        flags="-O1 -gline-tables-only -DNDEBUG"
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
            -DLUME_TSAN=ON -DLUME_BUILD_BENCHMARKS=OFF -DLUME_WERROR=OFF >/dev/null
        # A race is reported with both stacks and fails its test; the suppressions are for code
        # outside the project only, each with its reason.
        options="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan-suppressions.txt"
        # In a host, JUCE's VST3 wrapper takes a MessageManagerLock on the message thread that
        # leaves its mutex held (see the suppressions), so that thread seems to hold one more
        # lock per instance, past the 64 the lock-order checker can follow, which then stops the
        # program. The host tests run without that checker; races are still reported.
        host_options="$options:detect_deadlocks=0"
        if [[ "$scope" == thread-ci ]]; then
            cmake --build "$build" --parallel "$(nproc)" --target processor_tests host_tests
            TSAN_OPTIONS="${TSAN_OPTIONS:-$options}" ctest --test-dir "$build" --output-on-failure --timeout 1800 \
                --parallel "$(nproc)" -L '^processor$' "$@"
            TSAN_OPTIONS="${TSAN_OPTIONS:-$host_options}" ctest --test-dir "$build" --output-on-failure \
                --timeout 1800 -R '^ManyInstances\.' "$@"
        else
            cmake --build "$build" --parallel "$(nproc)" --target processor_tests harmonizer_editor_tests \
                editor_tests host_tests
            TSAN_OPTIONS="${TSAN_OPTIONS:-$options}" ctest --test-dir "$build" --output-on-failure --timeout 1800 \
                --parallel "$(nproc)" -L '^(processor|editor)$' "$@"
            # Debian's LV2 hosts cannot load an instrumented plug-in; see "all".
            TSAN_OPTIONS="${TSAN_OPTIONS:-$host_options}" ctest --test-dir "$build" --output-on-failure \
                --timeout 1800 -L '^host$' -E '^(lv2_hosts|lv2_editor|standalone_window)$' "$@"
        fi
        ;;
    *)
        echo "usage: $0 [shifter|units|all|thread|thread-ci] [ctest arguments...]" >&2
        exit 2
        ;;
esac
