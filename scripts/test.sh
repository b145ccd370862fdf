#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite (unit, host and
# formatting tests). Exits non-zero when any test fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
ctest --test-dir "$build" --output-on-failure --timeout 900 --parallel 2 "$@"
