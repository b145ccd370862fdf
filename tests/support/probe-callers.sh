#!/usr/bin/env bash
# Lists the object files that call the kernel probe, wyvel::kernels::active(), and fails unless
# they are exactly the allowed ones. Usage: probe-callers.sh NM ALLOWED OBJECT...
# (ALLOWED: object file names separated by commas; the objects' paths may hold blanks.)
set -euo pipefail
nm="$1"
allowedList="$2"
allowed=",$2,"
shift 2
(($# > 0)) || { echo "probe-callers: no object files given" >&2; exit 1; }
callers=()
for object in "$@"; do
    [[ -f "$object" ]] || { echo "probe-callers: no object file '$object'" >&2; exit 1; }
    if "$nm" -C --undefined-only "$object" | grep -q 'wyvel::kernels::active()'; then
        callers+=("$(basename "$object")")
    fi
done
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
((status == 0)) && echo "probe-callers: only ${callers[*]} calls the kernel probe"
exit $status
