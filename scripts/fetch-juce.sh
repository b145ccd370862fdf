#!/usr/bin/env bash
# Fetches JUCE 8 as Debian ships it (source package juce 8.0.6+ds-2 of trixie,
# with Debian's patches applied) into .cache/juce, once.
#
# The deb-src entry is composed from the archive URIs this machine's apt
# already uses, and apt runs against a private list/cache folder, so the
# system's own package sources are never touched and no binary package of
# trixie can ever be installed by accident.
#
# Set JUCE_DIR to an existing JUCE 8 tree to skip all of this.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="$root/.cache"
dest="$cache/juce"
version="8.0.6+ds-2"

if [[ -n "${JUCE_DIR:-}" ]]; then
    echo "fetch-juce: using JUCE_DIR=$JUCE_DIR"
    exit 0
fi
if [[ -f "$dest/.fetched-$version" ]]; then
    exit 0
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
echo "fetch-juce: JUCE $version is in $dest"
