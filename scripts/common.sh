# Shared by the scripts of this folder: where the project is, its packages, and how it is built.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PATH=$PATH:/usr/sbin:/sbin

# Each need is "Debian package:evidence". The evidence is a command or an absolute file name.
build_needs=(
    g++:g++
    cmake:cmake
    ninja-build:ninja
    libcli11-dev:/usr/include/CLI/CLI.hpp
    googletest:/usr/src/googletest/CMakeLists.txt
    # The library that the README's own host links.
    'libgtest-dev:/usr/lib/*/libgtest.a'
)

# The usual variables set how many jobs run at once, for building (and linting) and for testing.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

say() { printf '== %s\n' "$*" >&2; }

is_present() {
    case $1 in
        /*) compgen -G "$1" >/dev/null ;;
        *) command -v "$1" >/dev/null ;;
    esac
}

# install_missing NEED...
install_missing() {
    local need missing=() sudo=()
    for need in "$@"; do
        is_present "${need#*:}" || missing+=("${need%%:*}")
    done
    ((${#missing[@]})) || return 0

    if ! command -v apt-get >/dev/null; then
        say "Please install your system's equivalents of these Debian packages: ${missing[*]}"
        exit 1
    fi
    ((EUID == 0)) || sudo=(sudo)
    say "Installing ${missing[*]}"
    # One unreachable package source need not stop the installation; a missing package does.
    "${sudo[@]}" apt-get update -qq >&2 || true
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -qq -y --no-install-recommends "${missing[@]}" >&2 </dev/null
}

# quietly COMMAND...: shows the command's output only if it fails.
quietly() {
    local output
    output=$("$@" 2>&1 </dev/null) || { printf '%s\n' "$output" >&2; return 1; }
}

# configure PRESET
configure() { quietly cmake -S "$root" --preset "$1"; }

# Brings veskhost and the plug-ins in build/release up to date.
build_products() {
    if [[ ! -x $root/build/release/bin/veskhost ]]; then
        say "Building into $root/build/release"
        configure release
    fi
    quietly cmake --build "$root/build/release" --target products --parallel "$build_jobs"
}
