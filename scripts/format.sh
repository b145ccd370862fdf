#!/usr/bin/env bash
# Formats our C++ with the repository's .clang-format; --check only reports.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
mapfile -t files < <(git ls-files -co --exclude-standard -- 'source/*' 'tests/*' 'tools/*' 'bench/*' |
    grep -E '\.(h|hpp|cpp)$' || true)
((${#files[@]})) || exit 0
if [[ "${1:-}" == "--check" ]]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
