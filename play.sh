#!/usr/bin/env bash
# Plays the game on a Debian machine: installs the packages that are missing, builds
# the game into build/, and starts it in play/, the folder that holds the new game's
# template and receives the saved games (made on the first run, kept by git out of
# the repository). ./test.sh reuses the set-up routines of this file.
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# What building the game needs (Debian 12 names). The console font package holds the
# 8x8 font the build derives the game's glyphs from; git tells the build its version;
# file is for cpack's Debian packages (packaging/build_package.sh). GoogleTest and
# libpng are for the tests. Boost (Beast, Asio), SQLite, libpq (PostgreSQL's client) and
# hiredis (Redis', between several server nodes) are for the server of online games;
# OpenSSL for the window's online games over TLS.
BuildPackages=(build-essential cmake pkg-config libsdl2-dev libgtest-dev libpng-dev zlib1g-dev
    console-setup-linux git file libboost1.81-dev libsqlite3-dev libpq-dev libhiredis-dev libssl-dev)

# Installs those of the packages that are not installed yet, as root or through sudo.
install_missing() {
    local missing=() package
    for package in "$@"; do
        if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]]; then
            missing+=("$package")
        fi
    done
    ((${#missing[@]} > 0)) || return 0
    local root=()
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "These packages are missing: ${missing[*]}" >&2
            echo "Installing them needs root: run this as root, or install sudo." >&2
            exit 1
        fi
        root=(sudo)
    fi
    echo "Installing ${missing[*]}"
    # Keyboard and console packages would otherwise stop to ask questions.
    "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures and builds a build folder of the source tree; extra arguments go to the
# build (a --target, for instance).
build_tree() {
    local folder=$1
    shift
    local configure=()
    while (($# > 0)) && [[ "$1" == -D* ]]; do
        configure+=("$1")
        shift
    done
    cmake -S "$Root" -B "$folder" "${configure[@]}" >/dev/null
    cmake --build "$folder" -j "$(nproc)" "$@"
}

# The play folder, with the template copied in when it is missing.
prepare_play_folder() {
    mkdir -p "$Root/play"
    if [[ ! -f "$Root/play/ZIRVAN2.IND" ]]; then cp "$Root/data/ZIRVAN2.IND" "$Root/play/"; fi
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    install_missing "${BuildPackages[@]}"
    build_tree "$Root/build" --target zirvanel
    prepare_play_folder
    cd "$Root/play"
    exec "$Root/build/zirvanel"
fi
