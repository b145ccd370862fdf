#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ in the sanitized Clang build scripts/sanitize.sh
# shares (ASan, UBSan and coverage over the whole build, JUCE included) and runs each for a
# bounded time, starting from its seed corpus in fuzz/corpus/<target>. New inputs the fuzzer
# finds go to <build>/corpus/<target>, so the repository's seeds stay as they are; a crash
# leaves its input in <build>/findings and fails the run.
# Usage: scripts/fuzz.sh [seconds per target, default 60]. Build folder: build-sanitize (or
# $LUME_SANITIZE_BUILD_DIR).
# LUME_FUZZ_RUNS=N (with LUME_FUZZ_SEED, default 1) bounds a run by its inputs instead: each
# target starts from the seeds alone and makes N inputs from the same random seed, so runs on
# the same build differ only where JUCE's threads change the coverage the fuzzer sees (in
# the new inputs it keeps, not in the seeds it starts from); CI fuzzes this way, within the time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"

source "$root/scripts/sanitized-build.sh"
configure_sanitized_build
build="$sanitized_build_dir"
cmake --build "$build" --parallel "$(nproc)" --target fuzz_state fuzz_audio_file

mkdir -p "$build/findings"
for target in state audio-file; do
    corpus="$build/corpus/$target"
    bound=(-max_total_time="$seconds")
    if [[ -n "${LUME_FUZZ_RUNS:-}" ]]; then
        rm -rf "$corpus"
        bound+=(-runs="$LUME_FUZZ_RUNS" -seed="${LUME_FUZZ_SEED:-1}")
    fi
    mkdir -p "$corpus"
    echo "fuzz: $target for ${seconds} s${LUME_FUZZ_RUNS:+ or $LUME_FUZZ_RUNS inputs}"
    "$build/fuzz/fuzz_${target//-/_}" "$corpus" "$root/fuzz/corpus/$target" "${bound[@]}" \
        -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$build/findings/$target-" -print_final_stats=1 2>"$build/fuzz-$target.log" ||
        { tail -n 60 "$build/fuzz-$target.log"; exit 1; }
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$build/fuzz-$target.log" |
        sed "s/^/fuzz: $target /"
done
