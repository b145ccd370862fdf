# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: the one Clang build both share, so
# that JUCE is compiled with the sanitizers once. Everything in it (JUCE, our code, the tests)
# carries AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage; -O1 with
# line tables only builds about half again as fast as -O2 -g and still gives stacks with
# file and line.

sanitized_build_dir="${LUME_SANITIZE_BUILD_DIR:-$root/build-sanitize}"

# Leaks count as findings (except those outside our code, listed with their reasons); a UB
# report stops the program with its stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan-suppressions.txt:print_suppressions=0}"

configure_sanitized_build()
{
    "$root/scripts/install-deps.sh"
    "$root/scripts/fetch-juce.sh"
    # Configured on every run, so that a cache changed since gets these options back.
    # Warnings stay warnings: Clang's differ from GCC's, which the main build holds to -Werror.
    local flags="-O1 -gline-tables-only -DNDEBUG"
    CC=clang CXX=clang++ cmake -S "$root" -B "$sanitized_build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
        -DLUME_FUZZ=ON -DLUME_BUILD_BENCHMARKS=OFF -DLUME_WERROR=OFF >/dev/null
}
