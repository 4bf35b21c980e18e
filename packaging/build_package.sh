#!/usr/bin/env bash
# Builds the Debian package zirvanel_VERSION_ARCH.deb in a build folder of its own
# (default build-package/ beside this folder), with the compiler and linker flags of a
# Debian package build (dpkg-buildflags: hardening included), and prints its path.
# The same commit gives the same package, byte for byte, in any build folder: every
# time in it is the commit's (SOURCE_DATE_EPOCH), and no build path is left inside.
#   bash packaging/build_package.sh [build-folder]
# Needs what ./play.sh installs (dpkg-dev for dpkg-shlibdeps, file for cpack); not the
# tests' libraries, as the tests are not built.
set -euo pipefail

Source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${1:-$Source/build-package}
mkdir -p "$Build"
Build=$(cd "$Build" && pwd)

# Read by CMake only on the first configuration of the folder. Every hardening
# feature, bindnow included.
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
# The source tree's and the build folder's paths are taken out of the program's debug
# information (which goes into its build id) and out of anything else the compiler
# writes: the folder's map comes last, as it is the more precise when it lies inside.
PathMaps="-ffile-prefix-map=$Source=. -ffile-prefix-map=$Build=build"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) $PathMaps"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
# Every time written into the package is the commit's.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && command -v git >/dev/null &&
    Stamp=$(git -C "$Source" log -1 --format=%ct 2>/dev/null); then
    export SOURCE_DATE_EPOCH=$Stamp
fi
# Only what the package holds is built, not the tests.
cmake -S "$Source" -B "$Build" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DZIRVANEL_TESTS=OFF >/dev/null
cmake --build "$Build" -j "${ZIRVANEL_JOBS:-8}" --target zirvanel zirvanel-server zirvanel_icons zirvanel_install_files zirvanel_version >/dev/null
rm -f "$Build"/zirvanel_*.deb
(cd "$Build" && cpack -G DEB >/dev/null)
shopt -s nullglob
packages=("$Build"/zirvanel_*.deb)
((${#packages[@]} == 1)) || { echo "cpack made ${#packages[@]} packages in $Build" >&2; exit 1; }
echo "${packages[0]}"
