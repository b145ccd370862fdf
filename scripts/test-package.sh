#!/usr/bin/env bash
# Builds the .deb, installs it with dpkg as a user would, loads the installed
# plug-ins from the system folders in JUCE's host (the host tests' scan,
# parameters, state, audio and factory presets) and in lilv's lv2info, runs the
# installed tool, then removes the package and checks that nothing is left.
# Debian's checker, lintian, must find no error and no warning in the package.
# Needs root (dpkg) and a built tree (scripts/setup.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUME_BUILD_DIR:-$root/build}"
package=lume-harmonizer
source "$root/scripts/artefacts.sh"
host_tests="$(artefact host_tests)"

fail()
{
    echo "test-package: $*" >&2
    exit 1
}

[[ $(id -u) -eq 0 ]] || fail "dpkg needs root; run this as root"
if dpkg -s "$package" >/dev/null 2>&1; then
    fail "$package is installed already; remove it first (dpkg -r $package)"
fi

rm -rf "$build/package"
cmake --build "$build" --target package >/dev/null
deb="$(ls "$build"/package/${package}_*.deb)"

# lintian warns that it runs as root; its findings are the lines with a tag.
lintian --fail-on error,warning "$deb" >"$build/package/lintian.log" 2>&1 ||
    fail "lintian finds errors or warnings in $(basename "$deb"): $(grep -E '^[EW]: ' "$build/package/lintian.log" | head -n 5 | tr '\n' ' ')"

installed=(
    "/usr/lib/vst3/Lume Harmonizer.vst3"
    "/usr/lib/lv2/Lume Harmonizer.lv2/manifest.ttl"
    "/usr/lib/lv2/lume-harmonizer-third-above.lv2/preset.ttl"
    "/usr/share/vst3/presets/Lume Audio/Lume Harmonizer/Third Above.vstpreset"
    /usr/bin/lume-harmonize
    /usr/bin/lume-harmonizer
    /usr/share/applications/lume-harmonizer.desktop
    /usr/share/pixmaps/lume-harmonizer.png
    /usr/share/man/man1/lume-harmonize.1.gz
    /usr/share/man/man1/lume-harmonizer.1.gz
    /usr/share/doc/lume-harmonizer/copyright
    /usr/share/doc/lume-harmonizer/changelog.gz
)

cleanup()
{
    dpkg -r "$package" >/dev/null 2>&1 || true
}
trap cleanup EXIT

dpkg -i "$deb" >/dev/null || fail "dpkg -i $deb failed"
for path in "${installed[@]}"; do
    [[ -e "$path" ]] || fail "the package did not install $path"
done

/usr/bin/lume-harmonize --help >/dev/null || fail "the installed lume-harmonize does not run"
LV2_PATH=/usr/lib/lv2 lv2info urn:lume-audio:harmonizer >/dev/null 2>&1 ||
    fail "lv2info does not find the plug-in in /usr/lib/lv2"
command -v desktop-file-validate >/dev/null &&
    { desktop-file-validate /usr/share/applications/lume-harmonizer.desktop || fail "the desktop entry does not validate"; }

LUME_HOST_VST3_BUNDLE="/usr/lib/vst3/Lume Harmonizer.vst3" \
LUME_HOST_LV2_BUNDLE="/usr/lib/lv2/Lume Harmonizer.lv2" \
LUME_HOST_VST3_PRESETS="/usr/share/vst3/presets/Lume Audio/Lume Harmonizer" \
LUME_HOST_LV2_PRESETS=/usr/lib/lv2 \
    "$host_tests" \
    --gtest_filter='*Host.ScanFindsThePlugIn*:*Host.StateSavedByOneInstance*:*Host.RendersTheHarmonyInKey*:FactoryPresets.*' \
    >"$build/package/host-tests.log" 2>&1 ||
    fail "the host tests fail on the installed plug-ins: $(grep -E 'FAILED|Failure' "$build/package/host-tests.log" | head -n 5 | tr '\n' ' ')"

dpkg -r "$package" >/dev/null || fail "dpkg -r failed"
for path in "${installed[@]}"; do
    [[ ! -e "$path" ]] || fail "$path is left after removing the package"
done
trap - EXIT
echo "test-package: $(basename "$deb") installs, its plug-ins load from the system folders, it removes cleanly"
