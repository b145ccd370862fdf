# Sourced by the scripts that run what a build made. artefact NAME prints the path of NAME
# (vst3, lv2, standalone, lume-harmonize, host_tests) in the build folder $build, as its
# configure step wrote it in artefacts.txt: the plug-ins' folders carry the build type.
artefact()
{
    local list="$build/artefacts.txt" path
    if [[ ! -f "$list" ]]; then
        echo "no $list: configure and build first (scripts/setup.sh)" >&2
        return 1
    fi
    path="$(sed -n "s/^$1=//p" "$list")"
    if [[ -z "$path" ]]; then
        echo "$list names no '$1'" >&2
        return 1
    fi
    echo "$path"
}
