#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need
# (bookworm binaries only). Quick when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev ca-certificates
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev libgl-dev libglu1-mesa-dev
    libpng-dev libjpeg-dev zlib1g-dev fonts-dejavu-core
    libflac-dev libvorbis-dev desktop-file-utils
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    clang-format valgrind bc python3 ccache
    lilv-utils jalv lv2file lv2-dev sordi jackd2 xvfb xauth x11-apps x11-utils lintian
    g++-aarch64-linux-gnu qemu-user
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    sudo=sudo
else
    sudo=
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable realtime scheduling; answer for it.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -q >/dev/null
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
