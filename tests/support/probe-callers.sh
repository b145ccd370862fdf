#!/usr/bin/env bash
# Lists the object files that call the kernel probe, wyvel::kernels::active(), and fails unless
# they are exactly the allowed ones. Usage: probe-callers.sh NM ALLOWED OBJECT...
# (ALLOWED: object file names separated by commas, or "none"; the objects' paths may hold
# blanks; files other than .o, such as precompiled headers, are passed over.)
set -euo pipefail
nm="$1"
allowedList="$2"
[[ "$allowedList" == none ]] && allowedList=""
allowed=",$allowedList,"
shift 2
(($# > 0)) || { echo "probe-callers: no object files given" >&2; exit 1; }
callers=()
objects=0
for object in "$@"; do
    [[ "$object" == *.o ]] || continue
    [[ -f "$object" ]] || { echo "probe-callers: no object file '$object'" >&2; exit 1; }
    objects=$((objects + 1))
    if "$nm" -C --undefined-only "$object" | grep 'wyvel::kernels::active()' >/dev/null; then
        callers+=("$(basename "$object")")
    fi
done
((objects > 0)) || { echo "probe-callers: no object files among the arguments" >&2; exit 1; }
status=0
for caller in "${callers[@]}"; do
    if [[ "$allowed" != *",$caller,"* ]]; then
        echo "probe-callers: $caller asks the kernel probe itself; take the table the shifter was given" >&2
        status=1
    fi
done
IFS=, read -ra wanted <<<"$allowedList"
for name in "${wanted[@]}"; do
    if [[ " ${callers[*]} " != *" $name "* ]]; then
        echo "probe-callers: $name no longer calls the probe (is the check reading the right objects?)" >&2
        status=1
    fi
done
((status == 0)) && echo "probe-callers: of $objects object files, ${callers[*]:-none} call the kernel probe"
exit $status
