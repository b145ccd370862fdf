#!/usr/bin/env bash
# Instruction counts of the shifter's benchmarks under callgrind, as ratios against
# the FFTW references. Counts only the workload loop (runWorkload), not set-up or
# FFTW's planning. Usage: bench/callgrind.sh <build-dir>
# Note: valgrind hides AVX-512 from FFTW, which then runs its AVX2 code.
set -euo pipefail
build="${1:?usage: $0 <build-dir>}"
runner="$(find "$build" -name shifter_instructions -type f -perm -u+x | head -n 1)"
[[ -x "$runner" ]] || { echo "shifter_instructions not found under $build" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

count() # workload repetitions -> instructions per repetition
{
    valgrind --tool=callgrind --callgrind-out-file="$out/cg.$1" --toggle-collect='*runWorkload*' \
        "$runner" "$1" "$2" >/dev/null 2>"$out/log.$1"
    local total
    total="$(grep -E '^summary:|^totals:' "$out/cg.$1" | head -n 1 | awk '{print $2}')"
    echo $((total / $2))
}

# FFTW_MEASURE times its candidate plans while planning, here under the emulator, so the plan
# it picks (and its count) differs from run to run by up to 2x. The reference is the cheapest
# of five independent plannings: the best plan FFTW finds, the hardest figure to beat.
fftwCount() # N -> fewest instructions per pair over five plannings
{
    local best="" c
    for _ in 1 2 3 4 5; do
        c="$(count "fftw-$1" 200)"
        if [[ -z "$best" || "$c" -lt "$best" ]]; then best="$c"; fi
    done
    echo "$best"
}

printf '%-40s %14s %14s %8s\n' "workload" "ours (Ir)" "reference (Ir)" "ratio"
for n in 2560 4096 8192; do
    ours="$(count "ours-$n" 200)"
    ref="$(fftwCount "$n")"
    [[ "$n" == 4096 ]] && floorPair="$ref"
    printf '%-40s %14d %14d %8.3f\n' "FFT pair N=$n" "$ours" "$ref" "$(echo "$ours / $ref" | bc -l)"
done
floorSecond="$(echo "$floorPair * 48000 / 840" | bc -l)"
# The goal's shift is a major third up; a fourth down takes the other paths (wider lookups,
# output bins beyond the spectrum).
for mode in moved kept down-moved down-kept; do
    ours="$(count "shifter-$mode" 2)"
    label="shifter 1 s, formants ${mode#down-}"
    [[ "$mode" == down-* ]] && label="$label, 4th down"
    printf '%-40s %14d %14.0f %8.3f\n' "$label" "$ours" "$floorSecond" "$(echo "$ours / $floorSecond" | bc -l)"
done

# The whole processBlock against its two shifters, on the same input.
processor="$(find "$build" -name processor_bench -type f -perm -u+x | head -n 1)"
if [[ -x "$processor" ]]; then
    run() # function to count, benchmark -> instructions
    {
        valgrind --tool=callgrind --callgrind-out-file="$out/cg.$1" --toggle-collect="*$1::run*" \
            "$processor" --benchmark_filter="$2" >/dev/null 2>"$out/log.$1"
        grep -E '^summary:|^totals:' "$out/cg.$1" | head -n 1 | awk '{print $2}'
    }
    ours="$(run ProcessorRun processorOverShifters)"
    ref="$(run ShifterRun processorOverShifters)"
    printf '%-40s %14d %14d %8.3f\n' "processBlock vs 2 shifters" "$ours" "$ref" "$(echo "$ours / $ref" | bc -l)"
    # The two voices as the processor runs them, one analysis for both, on the same input.
    twin="$(run TwinRun twinOverShifters)"
    printf '%-40s %14d %14d %8.3f\n' "two voices together vs 2 shifters" "$twin" "$ref" "$(echo "$twin / $ref" | bc -l)"
fi
