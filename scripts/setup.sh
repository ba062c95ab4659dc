# Sourced by the run scripts: installs what a fresh Debian 12 machine lacks
# (only when run as root) and configures a build folder.
set -euo pipefail

KS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KS_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
libjpeg62-turbo-dev libsdl2-dev libasound2-dev libegl-dev libgl1-mesa-dev libgl1-mesa-dri libepoxy-dev
libfreetype-dev fonts-dejavu-core iproute2 iputils-tracepath libstb-dev zlib1g-dev libssl-dev
libopenal-dev libmpg123-dev libmp3lame-dev lame sox ccache mold clang libclang-rt-14-dev libmeshoptimizer-dev"
# The Windows cross build and what runs its tests (scripts/run-windows-tests):
# the toolchain, wine and the ALSA library its sound driver plays through.
KS_WIN_PACKAGES="g++-mingw-w64-x86-64-posix wine64 libasound2"

ks_install() {
    local missing=()
    for p in $KS_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Missing packages (run as root to install them): ${missing[*]}" >&2
    fi
}

# ks_build <folder> <cmake options...>
ks_build() {
    local dir=$1; shift
    local launcher=()
    # A compiler cache, when the machine has one, makes rebuilds of several
    # checkouts cheap; the build does not need it. Paths are hashed relative
    # to the checkout, so a fresh clone elsewhere on the same machine reuses
    # the objects of earlier builds.
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$KS_ROOT" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
    fi
    cmake -S "$KS_ROOT" -B "$KS_ROOT/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
    cmake --build "$KS_ROOT/$dir" -j "${KS_JOBS:-$(nproc)}"
}
