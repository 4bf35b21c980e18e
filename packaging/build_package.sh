#!/usr/bin/env bash
# Builds the Debian package zirvanel_VERSION_ARCH.deb in a build folder of its own
# (default build-package/ beside this folder), with the compiler and linker flags of a
# Debian package build (dpkg-buildflags: hardening included), and prints its path.
#   bash packaging/build_package.sh [build-folder]
# Needs what ./play.sh installs, and dpkg-dev for dpkg-shlibdeps.
set -euo pipefail

Source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${1:-$Source/build-package}
mkdir -p "$Build"
Build=$(cd "$Build" && pwd)

# Read by CMake only on the first configuration of the folder. Every hardening
# feature, bindnow included.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
# Only what the package holds is built, not the tests.
cmake -S "$Source" -B "$Build" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$Build" -j "${ZIRVANEL_JOBS:-8}" --target zirvanel zirvanel_icons zirvanel_install_files >/dev/null
rm -f "$Build"/zirvanel_*.deb
(cd "$Build" && cpack -G DEB >/dev/null)
shopt -s nullglob
packages=("$Build"/zirvanel_*.deb)
((${#packages[@]} == 1)) || { echo "cpack made ${#packages[@]} packages in $Build" >&2; exit 1; }
echo "${packages[0]}"
