#!/usr/bin/env bash
# Cross-builds the shifter and its whole test suite for arm64 (NEON lanes) with Debian's
# g++-aarch64-linux-gnu and runs it under qemu-aarch64, with the cross toolchain's runtime as
# the emulated root; GoogleTest for the target is built from libgtest-dev's sources. The
# scalar lanes run the same suite natively in the main build. Build folder: build-arm64 (or
# $LUME_ARM64_BUILD_DIR). Extra arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_ARM64_BUILD_DIR:-$root/build-arm64}"

"$root/scripts/install-deps.sh"
# Configured on every run, so that a cache changed since gets these options back.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DLUME_SHIFTER_ONLY=ON -DLUME_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target shifter_tests
ctest --test-dir "$build" --output-on-failure --timeout 1800 --parallel "$(nproc)" -E '^scalar_lanes\.' "$@"
