#!/usr/bin/env bash
# Fetches JUCE 8 as Debian ships it (source package juce 8.0.6+ds-2 of trixie,
# with Debian's patches applied) into .cache/juce, once.
#
# The deb-src entry is composed from the archive URIs this machine's apt
# already uses, and apt runs against a private list/cache folder, so the
# system's own package sources are never touched and no binary package of
# trixie can ever be installed by accident.
#
# Then applies the patches in scripts/patches/juce-*.patch (each says what it mends), once
# per patch version; a tree that predates a patch gets it on the next run, and a tree patched
# with a version of a patch that has changed since (or with one no longer in the series) is
# fetched afresh, since a patch cannot go on top of an older version of itself.
#
# Set JUCE_DIR to an existing JUCE 8 tree to skip all of this (that tree is left as it is,
# so it lacks the patches).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$root/.cache"
dest="$cache/juce"
version="8.0.6+ds-2"

applyPatches()
{
    local patchFile name marker
    for patchFile in "$root"/scripts/patches/juce-*.patch; do
        [[ -f "$patchFile" ]] || continue
        name="$(basename "$patchFile" .patch)"
        marker="$dest/.patched-$name-$(sha256sum "$patchFile" | cut -c1-16)"
        [[ -f "$marker" ]] && continue
        if ! patch -d "$dest" -p1 --forward --batch --quiet <"$patchFile"; then
            echo "fetch-juce: $name does not apply; remove $dest and run this again" >&2
            exit 1
        fi
        touch "$marker"
        echo "fetch-juce: applied $name"
    done
}

if [[ -n "${JUCE_DIR:-}" ]]; then
    echo "fetch-juce: using JUCE_DIR=$JUCE_DIR (without the patches in scripts/patches)"
    exit 0
fi
# True when every patch marker in the tree names a patch of the series as it is now.
patchesCurrent()
{
    local marker name
    for marker in "$dest"/.patched-*; do
        [[ -e "$marker" ]] || continue
        name="$(basename "$marker")"
        name="${name#.patched-}"
        name="${name%-*}"
        [[ -f "$root/scripts/patches/$name.patch" &&
            "$(basename "$marker")" == ".patched-$name-$(sha256sum "$root/scripts/patches/$name.patch" | cut -c1-16)" ]] ||
            return 1
    done
}

if [[ -f "$dest/.fetched-$version" ]]; then
    if patchesCurrent; then
        applyPatches
        exit 0
    fi
    echo "fetch-juce: the patches in $dest are older than scripts/patches: fetching JUCE afresh"
fi

work="$cache/juce-apt"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/src"

# The first URI of the machine's Debian archive (not its security mirror).
uri="$(apt-get indextargets --format '$(REPO_URI)' 2>/dev/null | grep -v -- '-security' | grep -m1 '/debian/\?$' || true)"
if [[ -z "$uri" ]]; then
    uri="$(grep -rhoE '^(URIs:|deb) +[^ ]+' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null |
        awk '{print $2}' | grep -v -- '-security' | grep -m1 -E '/debian/?$' || true)"
fi
if [[ -z "$uri" ]]; then
    echo "fetch-juce: no Debian archive URI found in the apt sources" >&2
    exit 1
fi
uri="${uri%/}"

cat >"$work/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri trixie main
EOF

apt_opts=(
    -o "Dir::Etc::SourceList=$work/sources.list"
    -o "Dir::Etc::SourceParts=-"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache::Archives=$work/archives"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root"
)

echo "fetch-juce: downloading juce $version source package"
apt-get "${apt_opts[@]}" -q update >/dev/null
(cd "$work/src" && apt-get "${apt_opts[@]}" -q source "juce=$version" >/dev/null)

unpacked="$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'juce-*' | head -n1)"
if [[ -z "$unpacked" || ! -f "$unpacked/CMakeLists.txt" ]]; then
    echo "fetch-juce: the source package did not unpack into a JUCE tree" >&2
    exit 1
fi

rm -rf "$dest"
mv "$unpacked" "$dest"
rm -rf "$work"
touch "$dest/.fetched-$version"
applyPatches
echo "fetch-juce: JUCE $version is in $dest"
