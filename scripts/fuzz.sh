#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with Clang (ASan, UBSan and coverage over the whole
# build, JUCE included) and runs each for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>. New inputs the fuzzer finds go to <build>/corpus/<target>, so the
# repository's seeds stay as they are; a crash leaves its input in <build>/findings.
# Usage: scripts/fuzz.sh [seconds per target, default 60]. Build folder: build-fuzz (or
# $LUME_FUZZ_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${LUME_FUZZ_BUILD_DIR:-$root/build-fuzz}"

"$root/scripts/install-deps.sh"
"$root/scripts/fetch-juce.sh"
if [[ ! -f "$build/build.ninja" ]]; then
    # Warnings stay warnings: Clang's differ from GCC's, which the main build holds to -Werror.
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLUME_FUZZ=ON -DLUME_BUILD_TESTS=OFF -DLUME_BUILD_BENCHMARKS=OFF -DLUME_WERROR=OFF
fi
cmake --build "$build" --parallel "$(nproc)" --target fuzz_state fuzz_audio_file

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/findings"
for target in state audio-file; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz: $target for ${seconds} s"
    "$build/fuzz/fuzz_${target//-/_}" "$corpus" "$root/fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$build/findings/$target-" -print_final_stats=1 2>"$build/fuzz-$target.log" ||
        { tail -n 60 "$build/fuzz-$target.log"; exit 1; }
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$build/fuzz-$target.log" |
        sed "s/^/fuzz: $target /"
done
